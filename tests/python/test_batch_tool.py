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
    def column(name, kind):
        return np.array([kind(r[name]) for r in rows]).reshape(-1, 16)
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


@pytest.mark.parametrize("source", ["mix", "file"])
def test_frame_for_frame_equal_to_the_batch_tool(vectors_tool, frames_file, tmp_path, source):
    if source == "mix":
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
    r = fftmodel.transform(samples, butterfly_wraps=True)

    assert (r.input_re == table["in_rx"]).all() and (r.input_im == table["in_ix"]).all()
    assert (r.re == table["out_rx"]).all() and (r.im == table["out_ix"]).all()
    assert (r.image.real == table["out_re"]).all() and (r.image.imag == table["out_im"]).all()
    words = np.fromfile(os.path.join(out, "vectors.bin"), "<i4").reshape(-1, 2, 16, 2)
    assert (words[:, 1, :, 0] == r.re).all() and (words[:, 1, :, 1] == r.im).all()

    records = [json.loads(line) for line in open(os.path.join(out, "frames.jsonl"))]
    assert len(records) == r.frames
    acc = r.accuracy()
    for f, rec in enumerate(records):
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
            frames = fftmodel.stimulus(options.pop("samples"), 25, seed=4, amplitude=0.9)
            written = fftmodel.write_set("set", frames, **options)
            # The tool reads the frames file the module wrote.
            os.link(mine / "frames.dat", theirs / "frames.dat")
        else:
            written = fftmodel.write_set("set", **options)
    finally:
        os.chdir(cwd)
    command = written.command
    assert command[0] == "fft16-vectors"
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
    assert s.command == ["fft16-vectors", "--stimulus", "corners", "--frames", "20", "--out", "set",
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
    assert s._words["read_from"] == ("hex" if "hex" in formats else "bin")
    assert (s.output_re == r.re).all() and (s.output_im == r.im).all()
    assert (s.input_re == r.input_re).all() and (s.input_im == r.input_im).all()
    assert s.compare((r.re, r.im)).ok


def test_compare_names_the_first_differing_word(vectors_tool, tmp_path):
    out = tool_set(vectors_tool, ["--stimulus", "mix", "--frames", "48", "--out", "set", "--formats", "hex"],
                   tmp_path)
    s = fftmodel.read_set(out)
    lines = open(os.path.join(out, "output.hex")).read().splitlines()
    words = [i for i, line in enumerate(lines) if not line.startswith("//")]

    def dump(name, edit):
        body = [lines[i] for i in words]
        edit(body)
        path = tmp_path / name
        path.write_text("\n".join(body) + "\n")
        return path

    # One flipped bit (bit 3 of the imaginary part) in frame 7, bin 9.
    def flip(body):
        body[7 * 16 + 9] = "%09x" % (int(body[7 * 16 + 9], 16) ^ 0x8)
    c = s.compare(dump=dump("flipped.hex", flip))
    assert not c and c.first.frame == 7 and c.first.bin == 9
    assert c.first.actual[0] == c.first.expected[0] and c.first.actual[1] != c.first.expected[1]
    assert (c.words_differing, c.frames_differing) == (1, 1)
    # The same first word and counts as the RTL kit's own comparison.
    kit = subprocess.run([sys.executable, os.path.join(SOURCE, "rtl", "compare_dump.py"),
                          os.path.join(out, "output.hex"), str(tmp_path / "flipped.hex")], capture_output=True, text=True)
    assert kit.returncode == 1
    assert str(c).splitlines()[0] == kit.stdout.splitlines()[0]
    assert str(c).splitlines()[1] == kit.stdout.splitlines()[1]
    with pytest.raises(fftmodel.MismatchError) as e:
        s.check(dump=tmp_path / "flipped.hex")
    assert isinstance(e.value, AssertionError) and "frame 7 bin 9" in str(e.value)

    # Two bins of a random frame exchanged: both counted, the first named.
    def swap(body):
        body[6 * 16 + 1], body[6 * 16 + 2] = body[6 * 16 + 2], body[6 * 16 + 1]
    c = s.compare(dump=dump("swapped.hex", swap))
    assert (c.first.frame, c.first.bin, c.words_differing, c.frames_differing) == (6, 1, 2, 1)

    # A short dump.
    c = s.compare(dump=dump("short.hex", lambda body: body.__delitem__(slice(40 * 16, None))))
    assert not c and c.first is None and "MISMATCH length: the" in str(c) and "has 40 frames, expected 48" in str(c)

    # A frame of a cocotb bench: part of the set, by its index.
    assert s.check(s.output_re[20], s.output_im[20], first_frame=20)
    assert s.check((s.output_re + 1j * s.output_im)[5:9], first_frame=5)
    bad = s.output_re[20].copy()
    bad[15] += 1
    c = s.compare(bad, s.output_im[20], first_frame=20)
    assert (c.first.frame, c.first.bin) == (20, 15)
    assert str(s.check(s.output_re, s.output_im)) == "match: 48 frames of 16 bins, 768 words"


@pytest.mark.parametrize(
    "text, message",
    [
        ("00000000\n0000x0000\n", "line 2: \"0000x0000\" has unknown (x or z) digits"),
        ("// header\n\n12345678g\n", "line 3: \"12345678g\" is not a hexadecimal word"),
        ("400000000\n", "line 1: \"400000000\" is wider than 34 bits"),
        ("00000000 00000001\n", "is more than one word"),
        ("@5\n00000000\n", "the address @5 is not that of the next word, 0"),
    ],
)
def test_dumps_that_are_no_words(tmp_path, text, message):
    path = tmp_path / "dump.hex"
    path.write_text(text)
    with pytest.raises(fftmodel.SetError) as e:
        fftmodel.read_hex(path)
    assert str(e.value).startswith(str(path) + ", line ") and message in str(e.value)


def test_dump_forms_that_are_words(tmp_path):
    path = tmp_path / "dump.hex"
    # $writememh forms: an address at the start, comments, padding, underscores.
    path.write_text("@0\n// 0x00000000\n0_0000_0001\n3fffe0000 // -1, 0\n\n  3ffffffff\n")
    re, im = fftmodel.read_hex(path)
    assert re.tolist() == [0, -1, -1] and im.tolist() == [1, 0, -1]
