"""The module against the batch tool: the same frames give the same words,
images, wraps and figures, frame for frame; a set written from Python is the
tool's set byte for byte; sets read back and RTL results compared."""

import csv
import filecmp
import json
import os
import subprocess
import sys

import numpy as np
import pytest

import fftmodel
from conftest import SOURCE, run_tool


def tool_set(tool, args, cwd):
    r = run_tool(tool, args, cwd)
    assert r.returncode == 0, r.stderr
    return os.path.join(cwd, args[args.index("--out") + 1])


def read_csv(path):
    with open(path, newline="") as f:
        rows = list(csv.DictReader(f))
    n = max(int(r["bin"]) for r in rows) + 1
    def column(name, kind):
        return np.array([kind(r[name]) for r in rows]).reshape(-1, n)
    return {name: column(name, int) for name in ("in_rx", "in_ix", "out_rx", "out_ix")} | {
        name: column(name, np.float32) for name in ("in_re", "in_im", "out_re", "out_im")}


@pytest.fixture(scope="module")
def frames_file(tmp_path_factory):
    # Values of every magnitude the tool takes from a file, written as a user
    # would write them (not by the module).
    d = tmp_path_factory.mktemp("file")
    rng = np.random.default_rng(5)
    values = rng.uniform(-1.2, 1.2, size=(300, 32))
    values[::7] *= 0.01
    path = d / "frames.dat"
    path.write_text("\n".join(" ".join("%.9g" % v for v in row) for row in values) + "\n")
    return path


WIDE = os.path.join(SOURCE, "examples", "datapath", "wide.toml")
# Datapaths other than the default: the tool's options, and the same
# description in Python.
CONFIGURED = {
    "wide64": (["--config", WIDE, "--points", "64", "--scaling", "block-float", "--order", "digit-reversed"],
               lambda: fftmodel.Datapath.from_file(WIDE, points=64, scaling="block-float", order="digit-reversed")),
    "inverse": (["--direction", "inverse", "--product", "4-multiply", "--scaling", "2,1", "--rounding", "half-up",
                 "--input-bits", "12", "--phase-bits", "10"],
                lambda: fftmodel.Datapath(direction="inverse", product="4-multiply", scaling=[2, 1],
                                          rounding="half-up", input_bits=12, phase_bits=10)),
    "saturated256": (["--points", "256", "--scaling", "2,2,1,1", "--overflow", "saturate", "--multiplier-bits", "24"],
                     lambda: fftmodel.Datapath(points=256, scaling=[2, 2, 1, 1], overflow="saturate",
                                               multiplier_bits=24)),
}


@pytest.mark.parametrize("source", ["mix", "file", "mix64"] + list(CONFIGURED))
def test_frame_for_frame_equal_to_the_batch_tool(vectors_tool, frames_file, tmp_path, source):
    n = 64 if source == "mix64" else 16
    datapath = fftmodel.Datapath(points=n)
    if source in CONFIGURED:
        options, make = CONFIGURED[source]
        datapath = make()
        n = datapath.points
        # Values beyond full scale make the saturating datapath saturate.
        amplitude = 3.0 if source == "saturated256" else 0.9
        args = options + ["--stimulus", "mix", "--frames", "300", "--seed", "5", "--amplitude", str(amplitude),
                          "--out", "set", "--formats", "hex,csv,jsonl,bin"]
        frames = fftmodel.stimulus("mix", 300, seed=5, amplitude=amplitude, points=n)
        samples, kinds = frames.samples, frames.kinds
    elif source == "mix64":
        args = ["--points", "64", "--stimulus", "mix", "--frames", "300", "--seed", "2", "--out", "set",
                "--formats", "hex,csv,jsonl,bin"]
        frames = fftmodel.stimulus("mix", 300, seed=2, points=64)
        samples, kinds = frames.samples, frames.kinds
    elif source == "mix":
        args = ["--stimulus", "mix", "--frames", "1200", "--seed", "11", "--out", "set", "--formats", "hex,csv,jsonl,bin"]
        frames = fftmodel.stimulus("mix", 1200, seed=11)
        samples, kinds = frames.samples, frames.kinds
    else:
        args = ["--input", str(frames_file), "--input-width", "17", "--out", "set", "--formats", "hex,csv,jsonl,bin"]
        samples = None
        kinds = None
    out = tool_set(vectors_tool, args, tmp_path)
    table = read_csv(os.path.join(out, "vectors.csv"))
    if samples is None:
        samples = table["in_re"] + 1j * table["in_im"].astype(np.float64)
        kinds = ["file"] * len(samples)
    r = fftmodel.transform(samples, butterfly_wraps=True, datapath=datapath)

    assert (r.input_re == table["in_rx"]).all() and (r.input_im == table["in_ix"]).all()
    assert (r.re == table["out_rx"]).all() and (r.im == table["out_ix"]).all()
    assert (r.image.real == table["out_re"]).all() and (r.image.imag == table["out_im"]).all()
    words = np.fromfile(os.path.join(out, "vectors.bin"), "<i4").reshape(-1, 2, n, 2)
    assert (words[:, 1, :, 0] == r.re).all() and (words[:, 1, :, 1] == r.im).all()

    records = [json.loads(line) for line in open(os.path.join(out, "frames.jsonl"))]
    assert len(records) == r.frames
    acc = r.accuracy()
    if source in CONFIGURED:
        # The datapath the set describes is the module's.
        summary = json.load(open(os.path.join(out, "summary.json")))
        assert fftmodel.Datapath(**{k: summary["datapath"][k] for k in fftmodel.FIELD_NAMES}) == datapath
        assert r.wrapped.any() if source == "saturated256" else True
        # Read back through fft-compare's reader at the set's widths, and checked.
        vectors = fftmodel.read_set(out)
        # The set's words and description under the names of the Frames, and the older names.
        assert (vectors.re == r.re).all() and (vectors.im == r.im).all() and vectors.datapath == r.datapath
        assert vectors.output_re is vectors.re and vectors.output_im is vectors.im
        # The Frames whole: words, and under block floating point each frame's exponent.
        assert vectors.check(r).ok
        flipped = r.wrapped.copy()
        flipped[5] = not flipped[5]
        c = vectors.compare(r.re, r.im, exponents=r.exponent if source == "wide64" else None, wraps=flipped)
        assert (c.status, c.first.frame, c.first.stage) == (1, 5, "wraps")
        if source == "wide64":
            assert vectors.compare(r.re, r.im).status == 2
            assert vectors.check(r.re, r.im, exponents=r.exponent).ok
            assert vectors.compare(r.re, r.im, exponents=r.exponent + (np.arange(r.frames) == 7)).first.frame == 7
    for f, rec in enumerate(records):
        assert rec.get("exponent", r.exponent[f]) == r.exponent[f]
        assert (rec["adder_wraps"], rec["multiplier_wraps"]) == (r.adder_wraps[f], r.multiplier_wraps[f])
        assert rec["adder_butterflies"] == np.nonzero(r.butterfly_adder_wraps[f])[0].tolist()
        assert rec["multiplier_butterflies"] == np.nonzero(r.butterfly_multiplier_wraps[f])[0].tolist()
        fixed = rec["accuracy"]["fixed"]
        for name in ("sqnr_db", "max_error_lsb", "bias_re_lsb", "bias_im_lsb", "gain"):
            want = fixed[name]
            got = getattr(acc.fixed, name)[f]
            if want in ("inf", "-inf", None):
                assert str(got) == {"inf": "inf", "-inf": "-inf", None: "nan"}[want]
            else:
                assert got == pytest.approx(want, rel=1e-8, abs=1e-12)
    summary = json.load(open(os.path.join(out, "summary.json")))
    assert fftmodel.accuracy_summary(r, kinds) == summary["accuracy"]
    assert int(r.wrapped.sum()) == summary["wraps"]["frames_wrapped"]


def files_of(d):
    return sorted(os.listdir(d))


def assert_same_sets(a, b):
    assert files_of(a) == files_of(b)
    for name in files_of(a):
        assert filecmp.cmp(os.path.join(a, name), os.path.join(b, name), shallow=False), name


@pytest.mark.parametrize(
    "options",
    [
        dict(stimulus="mix", frames=40),
        dict(stimulus="impulse", frames=32, amplitude=0.5, formats="hex,bin", packing="split"),
        dict(stimulus="overflow", frames=12, seed=99, packing="im-re", input_width=20, formats=["csv", "jsonl"]),
        dict(stimulus="random", frames=30, accuracy=False, formats="bin"),
        dict(stimulus="tone", frames=64, report="page.html"),
        dict(samples="random", frames_file="frames.dat", formats="hex,csv,jsonl,bin"),
        dict(stimulus="mix", frames=30, points=64, ranks=True, trace=True, formats="hex,bin,jsonl"),
        dict(samples="impulse", frames_file="frames.dat", points=256, packing="split", ranks=True),
        # Datapaths other than the default, by keyword fields and by a description.
        dict(stimulus="mix", frames=30, points=64, input_bits=18, rounding="convergent", scaling=[2, 2, 1],
             order="digit-reversed", formats="hex,csv,jsonl,bin", ranks=True),
        dict(stimulus="random", frames=20, scaling="block-float", product="4-multiply", overflow="saturate"),
        dict(samples="tone", frames_file="frames.dat", datapath=fftmodel.Datapath(direction="inverse", phase_bits=12),
             packing="split", report="page.html"),
    ],
)
def test_sets_byte_identical_to_the_tools(vectors_tool, tmp_path, options):
    # The module's set, then the tool run with the command the set records,
    # in a folder of its own under the same names.
    mine, theirs = tmp_path / "python", tmp_path / "tool"
    mine.mkdir()
    theirs.mkdir()
    options = dict(options)
    cwd = os.getcwd()
    os.chdir(mine)
    try:
        if options.get("samples"):
            frames = fftmodel.stimulus(options.pop("samples"), 25, seed=4, amplitude=0.9,
                                       points=options.get("points", 16))
            written = fftmodel.write_set("set", frames, **options)
            # The tool reads the frames file the module wrote.
            os.link(mine / "frames.dat", theirs / "frames.dat")
        else:
            written = fftmodel.write_set("set", **options)
    finally:
        os.chdir(cwd)
    command = written.command
    assert command[0] == "fft-vectors"
    tool_set(vectors_tool, command[1:], theirs)
    assert_same_sets(mine / "set", theirs / "set")
    if "report" in options:
        assert filecmp.cmp(mine / "page.html", theirs / "page.html", shallow=False)


def test_the_natural_command_gives_the_same_set(vectors_tool, tmp_path):
    (tmp_path / "a").mkdir()
    (tmp_path / "b").mkdir()
    tool_set(vectors_tool, ["--stimulus", "corners", "--frames", "20", "--out", "set", "--formats", "hex,jsonl"],
             tmp_path / "a")
    cwd = os.getcwd()
    os.chdir(tmp_path / "b")
    try:
        s = fftmodel.write_set("set", stimulus="corners", frames=20, formats=("hex", "jsonl"))
    finally:
        os.chdir(cwd)
    assert_same_sets(tmp_path / "a" / "set", tmp_path / "b" / "set")
    assert s.command == ["fft-vectors", "--stimulus", "corners", "--frames", "20", "--out", "set",
                         "--formats", "hex,jsonl"]


@pytest.mark.parametrize(
    "call, status, message",
    [
        (dict(samples=np.full((2, 16), 1.5)), 1,
         "the frames <array>, frame 0, sample 0, real part: 1.5 is 49152 in Q1.15 and needs 17-bit input words"),
        (dict(samples=np.full((2, 16), np.inf)), 1,
         'bad frames <array>: frame 0, sample 0, real part: "inf" is out of range (the magnitude must be below 65536)'),
        (dict(stimulus="mix", formats="hex,txt"), 2, "formats: "),
        (dict(stimulus="mix", packing="re,im"), 2, 'packing: "re,im" is none of re-im, im-re, split'),
        (dict(stimulus="mix", input_width=40), 2, "input_width: 40 is outside 16 to 32"),
        (dict(stimulus="mix", report="page.pdf"), 2, "report: "),
        (dict(stimulus="mix", accuracy=False, sweep=True), 2, "accuracy=False leaves no figures"),
        (dict(stimulus="noise"), 2, 'stimulus: "noise" is no stimulus kind'),
        (dict(stimulus="mix", amplitude=20.0), 2, "amplitude: "),
        (dict(stimulus="mix", frames=0), 2, "frames: 0 is outside 1 to 2^40"),
        # numbers of the wrong kind are the module's usage errors, as the tool's
        (dict(stimulus="mix", seed=-1), 2, "seed: -1 is outside 0 to 18446744073709551615"),
        (dict(stimulus="mix", seed=2**64), 2, "seed: 18446744073709551616 is outside 0 to"),
        (dict(stimulus="mix", seed=1.5), 2, "seed: 1.5 is not a whole number"),
        (dict(stimulus="mix", frames="3"), 2, "frames: '3' is not a whole number"),
        (dict(stimulus="mix", amplitude=float("nan")), 2, "amplitude: nan is outside 0 to 16"),
        (dict(), 2, "give the frames either as samples or as a stimulus"),
    ],
)
def test_refused_sets_leave_the_earlier_one(tmp_path, call, status, message):
    earlier = fftmodel.write_set(tmp_path / "set", stimulus="dc", frames=3)
    before = {n: (tmp_path / "set" / n).read_bytes() for n in files_of(tmp_path / "set")}
    with pytest.raises(fftmodel.SetError) as e:
        fftmodel.write_set(tmp_path / "set", **call)
    assert e.value.status == status
    assert message in str(e.value)
    assert {n: (tmp_path / "set" / n).read_bytes() for n in files_of(tmp_path / "set")} == before
    assert earlier.frames == 3


def test_a_set_past_the_free_space(tmp_path, monkeypatch):
    # the disk's free space as the tests give it: refused before anything is written, unless forced
    monkeypatch.setenv("FFT16_TEST_FREE_BYTES", "1000")
    with pytest.raises(fftmodel.SetError) as e:
        fftmodel.write_set(tmp_path / "set", stimulus="random", frames=100)
    assert e.value.status == 1 and "free" in str(e.value)
    assert not (tmp_path / "set").exists()
    s = fftmodel.write_set(tmp_path / "set", stimulus="random", frames=100, force_size=True)
    assert s.frames == 100


def test_a_wrapped_frame_with_fail_on_wrap(tmp_path):
    with pytest.raises(fftmodel.WrapError) as e:
        fftmodel.write_set(tmp_path / "set", stimulus="overflow", frames=4, fail_on_wrap=True)
    assert e.value.status == 3 and "4 of 4 frames wrapped" in str(e.value)
    assert fftmodel.read_set(tmp_path / "set").frames == 4


@pytest.mark.parametrize("packing, formats", [("re-im", "hex"), ("im-re", "hex"), ("split", "hex"),
                                              ("re-im", "bin"), ("split", "csv,bin")])
def test_sets_read_back(vectors_tool, tmp_path, packing, formats):
    out = tool_set(vectors_tool, ["--stimulus", "mix", "--frames", "60", "--packing", packing, "--formats", formats,
                                  "--out", "set"], tmp_path)
    s = fftmodel.read_set(out)
    r = fftmodel.transform(fftmodel.stimulus("mix", 60).samples)
    assert (s.points, s.frames, s.packing) == (16, 60, packing)
    assert (s.re == r.re).all() and (s.im == r.im).all()
    assert s.datapath == fftmodel.Datapath()  # a set of the default datapath records only its N
    assert (s.input_re == r.input_re).all() and (s.input_im == r.input_im).all()
    assert s.compare((r.re, r.im)).ok


def test_compare_is_fft_compare(vectors_tool, tmp_path):
    out = tool_set(vectors_tool, ["--points", "64", "--stimulus", "mix", "--frames", "24", "--out", "set",
                                  "--formats", "hex", "--ranks"], tmp_path)
    s = fftmodel.read_set(out)
    compare_tool = os.path.join(os.path.dirname(os.path.dirname(vectors_tool)), "fft-compare", "fft-compare")
    lines = open(os.path.join(out, "output.hex")).read().splitlines()
    words = [line for line in lines if not line.startswith("//")]

    # One flipped bit (bit 3 of the imaginary part) in frame 7, bin 9.
    words[7 * 64 + 9] = "%09x" % (int(words[7 * 64 + 9], 16) ^ 0x8)
    (tmp_path / "dump.hex").write_text("\n".join(words) + "\n")
    c = s.compare(dump=tmp_path / "dump.hex", ranks=os.path.join(out, "rank"))
    tool = subprocess.run([compare_tool, out, str(tmp_path / "dump.hex"), "--ranks", os.path.join(out, "rank")],
                          capture_output=True, text=True)
    assert (c.status, c.report) == (tool.returncode, tool.stdout.rstrip("\n")) and c.status == 1
    assert "first at frame 7 bin 9" in c.report and "bit 3 of the imaginary part" in c.report
    with pytest.raises(fftmodel.MismatchError) as e:
        s.check(dump=tmp_path / "dump.hex")
    assert isinstance(e.value, AssertionError) and "frame 7 bin 9" in str(e.value)

    # The same words as arrays: the report of the tool on the dump alone,
    # the result named <result>.
    re, im = fftmodel.read_hex(tmp_path / "dump.hex", 17, "re-im", 64)
    alone = subprocess.run([compare_tool, out, str(tmp_path / "dump.hex")], capture_output=True, text=True)
    assert s.compare(re, im).report == alone.stdout.rstrip("\n").replace(str(tmp_path / "dump.hex"), "<result>")
    assert s.check(s.output_re, s.output_im).ok

    # A frame of a cocotb bench: part of the set, by its index.
    assert s.check(s.output_re[20], s.output_im[20], first_frame=20)
    assert s.check((s.output_re + 1j * s.output_im)[5:9], first_frame=5)
    bad = s.output_re[20].copy()
    bad[15] += 1
    c = s.compare(bad, s.output_im[20], first_frame=20)
    assert (c.first.frame, c.first.bin) == (20, 15) and not c
    assert "\nMISMATCH first at frame 20 bin 15: dump " in c.report and "comparing frames 20 to 20" in c.report
    assert "1 of 64 bins differ, in 1 of 1 frames" in c.report
    # A short dump and a set without the words asked for.
    (tmp_path / "short.hex").write_text("\n".join(words[: 10 * 64]) + "\n")
    assert "the dump is short" in s.compare(dump=tmp_path / "short.hex").report
    plain = fftmodel.write_set(tmp_path / "plain", stimulus="dc", frames=2)
    c = plain.compare(dump=tmp_path / "dump.hex", ranks=tmp_path / "rank")
    assert c.status == 2 and "--ranks" in c.report


def test_a_mismatch_shows_the_sets_own_values(tmp_path):
    # Q1.17 words: a mismatch line gives each part's value as word / 2^17,
    # the set's own scale, for frames from an index as for a dump of the
    # whole set.
    s = fftmodel.write_set(tmp_path / "q17", stimulus="random", frames=3, input_bits=18, formats="hex")
    bad = s.output_re.copy()
    bad[2, 5] += 3
    first = next(line for line in s.compare(bad[1:], s.output_im[1:], first_frame=1).report.splitlines()
                 if line.startswith("MISMATCH first"))
    assert first.startswith("MISMATCH first at frame 2 bin 5: dump ")
    got, want = (int(bad[2, 5]), int(s.output_im[2, 5])), (int(s.output_re[2, 5]), int(s.output_im[2, 5]))
    for re, im in (got, want):
        assert "(%d, %d) = (%s, %s)" % (re, im, "%.6g" % (re / 2.0 ** 17), "%.6g" % (im / 2.0 ** 17)) in first
    bits = int(s.summary["output"]["part_bits"])
    mask = (1 << bits) - 1
    words = ((bad.astype(np.int64) & mask) << bits) | (s.output_im.astype(np.int64) & mask)
    (tmp_path / "dump.hex").write_text("".join("%0*x\n" % ((2 * bits + 3) // 4, w) for w in words.reshape(-1)))
    def words_shown(line):
        return line.split(": dump ", 1)[1].rsplit(" (", 1)[0]
    whole = [line for line in s.compare(dump=tmp_path / "dump.hex").report.splitlines() if line.startswith("MISMATCH")]
    assert words_shown(whole[0]) == words_shown(first)


@pytest.mark.parametrize("packing", ["re-im", "im-re", "split"])
def test_whole_words_are_compared(tmp_path, packing):
    # A word off by a multiple of the parts' range is another word: never
    # cut to the set's width, in every layout and by every call.
    s = fftmodel.write_set(tmp_path / "set", stimulus="mix", frames=4, formats="hex", packing=packing)
    bits = s._info["part_bits"]
    for offset in (1 << 20, 5 << 17, 1 << 32, -(1 << bits), 1 << 40, 1):
        for part in (0, 1):
            words = [s.output_re.astype(np.int64), s.output_im.astype(np.int64)]
            words[part][2, 3] += offset
            for first_frame in (None, 1):
                at = slice(first_frame or 0, None)
                with pytest.raises(fftmodel.MismatchError):
                    s.check(words[0][at], words[1][at], first_frame=first_frame)
                for c in (s.compare(words[0][at], words[1][at], first_frame=first_frame),
                          fftmodel.compare(s.path, (words[0][at], words[1][at]), first_frame=first_frame)):
                    assert c.status == 1, (offset, part, first_frame, c.report)
                    assert (c.first.frame, c.first.bin, c.words_differing) == (2, 3, 1)
                    assert c.first.actual[part] == int(words[part][2, 3])
    z = s.output_re + 1j * s.output_im
    z[0, 0] += 2.0 ** 33
    assert s.compare(z).status == 1
    assert s.check(s.output_re, s.output_im).ok
    with pytest.raises(fftmodel.FrameError):
        s.compare(np.full(s.output_re.shape, 2 ** 64 - 1, np.uint64), s.output_im)


def test_frame_counts_that_compare_less(tmp_path):
    s = fftmodel.write_set(tmp_path / "set", stimulus="dc", frames=4, formats="hex")
    for frames in (0, -1, 2**64, 1.5, True):
        with pytest.raises(fftmodel.FrameError):
            s.compare(s.output_re, s.output_im, frames=frames)
    assert "--frames 5: the set holds only 4 frames" in s.compare(s.output_re, s.output_im, frames=5).report
    assert s.compare(s.output_re[:2], s.output_im[:2], frames=2).ok
    assert "the dump is long" in s.compare(s.output_re, s.output_im, frames=2).report
    with pytest.raises(fftmodel.FrameError):
        s.compare(s.output_re[1], s.output_im[1], first_frame=-1)
    assert s.compare(s.output_re[3:], s.output_im[3:], first_frame=3).ok
    assert s.compare(s.output_re[3:], s.output_im[3:], first_frame=2).first.frame == 2
    assert s.compare(s.output_re[3:], s.output_im[3:], first_frame=4).status == 2


@pytest.mark.parametrize(
    "edit, field",
    [
        (lambda j: j.update(version=5), '"version" is a whole number, not a string'),
        (lambda j: j.update(packing=["re-im"]), '"packing" is an array, not a string'),
        (lambda j: j.update(n="16"), '"n" is a string, not a whole number'),
        (lambda j: j.update(frames=-1), '"frames" is a negative number, not a whole number'),
        (lambda j: j.update(files="output.hex"), '"files" is a string, not an array of strings'),
        (lambda j: j.update(files=["output.hex", 7]), '"files" holds a whole number, not only strings'),
        (lambda j: j["output"].update(part_bits=17.5), '"part_bits" is a number with a fraction'),
        (lambda j: j.update(datapath=[]), '"datapath" is an array, not an object'),
        (lambda j: j.pop("packing"), '"packing" is missing'),
    ],
)
def test_summaries_of_the_wrong_types(tmp_path, edit, field):
    s = fftmodel.write_set(tmp_path / "set", stimulus="dc", frames=2, formats="hex")
    summary = json.load(open(os.path.join(s.path, "summary.json")))
    # As a set without a manifest (an earlier release's) has it: the
    # summary's own fields are checked.
    os.remove(os.path.join(s.path, "manifest.json"))
    summary["files"].remove("manifest.json")
    edit(summary)
    with open(os.path.join(s.path, "summary.json"), "w") as f:
        json.dump(summary, f)
    for call in (lambda: fftmodel.read_set(s.path), lambda: fftmodel.compare(s.path, (s.output_re, s.output_im))):
        with pytest.raises(fftmodel.SetError) as e:
            call()
        assert type(e.value) is fftmodel.SetError and field in str(e.value)


@pytest.mark.parametrize(
    "change, message",
    [
        (lambda d: open(os.path.join(d, "output.hex"), "a").write("000000000\n"), "output.hex: size differs"),
        (lambda d: os.remove(os.path.join(d, "vectors.svh")), "vectors.svh: missing or unreadable"),
        (lambda d: os.remove(os.path.join(d, "manifest.json")), "manifest.json: missing (summary.json lists it)"),
    ],
)
def test_a_set_changed_after_its_commit_is_damaged(tmp_path, change, message):
    s = fftmodel.write_set(tmp_path / "set", stimulus="dc", frames=2, formats="hex")
    assert fftmodel.read_set(s.path).frames == 2
    re, im = s.output_re, s.output_im
    change(s.path)
    with pytest.raises(fftmodel.SetError) as e:
        fftmodel.read_set(s.path)
    assert str(e.value).startswith("the set %s is damaged: " % s.path) and message in str(e.value)
    c = s.compare(re, im)
    assert c.status == 2 and message in c.report


def test_rank_words_read_back(vectors_tool, tmp_path):
    # The words after the last rank are the spectrum where the butterflies
    # stored it: bin k at address permutation[k].
    s = fftmodel.write_set(tmp_path / "set", stimulus="random", frames=10, points=256, ranks=True, formats="hex")
    plan = fftmodel.Plan(points=256)
    last_re, last_im = s.rank(plan.ranks - 1)
    assert (last_re[:, plan.permutation] == s.output_re).all() and (last_im[:, plan.permutation] == s.output_im).all()
    rev_re, _ = s.reversed()
    assert (rev_re == last_re).all()
    assert s.rank(0)[0].shape == (10, 256)


@pytest.mark.parametrize(
    "text, message",
    [
        ("00000000\n0000x0000\n", "word 1 (frame 1, place 0) has unknown (x or z) digits"),
        ("// header\n\n12345678g\n", "line 3: "),
        ("400000000\n", "line 1: "),
        ("@5\n00000000\n", "line 1: "),
    ],
)
def test_dumps_that_are_no_words(tmp_path, text, message):
    path = tmp_path / "dump.hex"
    path.write_text(text)
    with pytest.raises(fftmodel.SetError) as e:
        fftmodel.read_hex(path)
    assert str(e.value).startswith(str(path)) and message in str(e.value)


def test_dump_forms_that_are_words(tmp_path):
    path = tmp_path / "dump.hex"
    # $writememh forms: an address at the start, comments, padding, underscores.
    path.write_text("@0\n// 0x00000000\n000000001\n3fffe0000 // -1, 0\n\n  3ffffffff\n/* a\n comment */\n")
    re, im = fftmodel.read_hex(path)
    assert re.ravel().tolist() == [0, -1, -1] and im.ravel().tolist() == [1, 0, -1]
