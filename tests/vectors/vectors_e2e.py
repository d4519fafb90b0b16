#!/usr/bin/env python3
"""End-to-end tests of fft-vectors (and its alias fft16-vectors), the batch vector tool.

Every run happens in a fresh temporary directory. Expected values come from
elsewhere: the console program fft16 run on the same frame, a simulator that
loads the hex files, an impulse's spectrum in closed form, wraps worked out by
hand for one frame, a direct DFT, and the stimulus generator written again
here from its definition.

Usage: vectors_e2e.py FFT16_VECTORS FFT16 MODEL_FRAMES [unittest arguments...]
(MODEL_FRAMES: the model's C interface as a filter, tests/vectors/model_frames.c)
"""

import csv
import json
import math
import os
import pty
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import unittest

import tiny_model

VECTORS = ""
FFT16 = ""
MODEL = ""
HERE = os.path.dirname(os.path.abspath(__file__))
KINDS = ["random", "impulse", "tone", "dc", "corners", "overflow"]


def f32(x):
    return struct.unpack("f", struct.pack("f", x))[0]


def sext(v, bits):
    return v - (1 << bits) if v & (1 << (bits - 1)) else v


def read_hex(path):
    """(comment lines, words) of a $readmemh file."""
    comments, words = [], []
    with open(path) as f:
        for line in f:
            if line.startswith("//"):
                comments.append(line.rstrip("\n"))
            else:
                words.append(int(line, 16))
    return comments, words


def read_csv(path):
    with open(path, newline="") as f:
        return list(csv.DictReader(f))


def frame_text(rows):
    """The 32 numbers of one frame's csv rows, as an input file holds them."""
    return "\n".join(r["in_re"] + " " + r["in_im"] for r in rows) + "\n"


def frames_file(frames):
    """An input file of frames given as lists of 16 (re, im) pairs."""
    return "".join(" ".join(repr(v) for pair in fr for v in pair) + "\n" for fr in frames)


class workdir:
    def __init__(self):
        self.tmp = tempfile.TemporaryDirectory(prefix="fft16-vectors-")
        self.path = self.tmp.name

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.tmp.cleanup()

    def file(self, name, text):
        p = os.path.join(self.path, name)
        with open(p, "w") as f:
            f.write(text)
        return p

    def out(self, *parts):
        return os.path.join(self.path, "out", *parts)

    def run(self, *args, **kw):
        return subprocess.run([VECTORS, *args], cwd=self.path, capture_output=True, text=True,
                              stdin=subprocess.DEVNULL, timeout=600, **kw)

    def vectors(self, *args):
        r = self.run("--out", "out", "--quiet", *args)
        if r.returncode != 0:
            raise AssertionError("fft16-vectors %s: status %d\n%s" % (args, r.returncode, r.stderr))
        return r

    def summary(self):
        with open(self.out("summary.json")) as f:
            return json.load(f)

    def records(self, out="out"):
        """frames.jsonl: one JSON document a line, one line a frame."""
        with open(os.path.join(self.path, out, "frames.jsonl")) as f:
            return [json.loads(line) for line in f]


def unpack(words, bits, im_first=False):
    """(re, im) of packed words, each part `bits` wide."""
    hi = [sext(w >> bits, bits) for w in words]
    lo = [sext(w & ((1 << bits) - 1), bits) for w in words]
    return list(zip(lo, hi)) if im_first else list(zip(hi, lo))


# --- the stimulus generator, written again from its definition -------------

MASK = (1 << 64) - 1


class splitmix:
    def __init__(self, seed):
        self.s = seed & MASK

    def u64(self):
        self.s = (self.s + 0x9E3779B97F4A7C15) & MASK
        z = self.s
        z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & MASK
        z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & MASK
        return z ^ (z >> 31)

    def unit(self):
        return ((self.u64() >> 40) - (1 << 23)) / float(1 << 23)


class Stimuli(unittest.TestCase):
    """Frames of the built-in stimuli against their definitions."""

    def frames(self, *args, n=16):
        with workdir() as w:
            w.vectors("--points", str(n), "--formats", "csv", "--no-accuracy", *args)
            rows = read_csv(w.out("vectors.csv"))
        return [[(f32(float(r["in_re"])), f32(float(r["in_im"]))) for r in rows[n * k:n * k + n]]
                for k in range(len(rows) // n)]

    def test_random_is_the_seeded_generator(self):
        for seed, amplitude in [(1, 1.0), (12345678901234567, 0.5), (0, 0.25)]:
            g = splitmix(seed)
            want = [[(f32(g.unit() * amplitude), f32(g.unit() * amplitude)) for _ in range(16)] for _ in range(5)]
            got = self.frames("--stimulus", "random", "--frames", "5", "--seed", str(seed),
                              "--amplitude", repr(amplitude))
            self.assertEqual(got, want, "seed %d" % seed)

    def test_impulse_every_position_and_tone_every_bin(self):
        imp = self.frames("--stimulus", "impulse", "--frames", "32")
        for j, fr in enumerate(imp):
            want = [(0.0, 0.0)] * 16
            want[j % 16] = (1.0, 0.0) if j < 16 else (0.0, 1.0)
            self.assertEqual(fr, want, "impulse frame %d" % j)
        tone = self.frames("--stimulus", "tone", "--frames", "16", "--amplitude", "0.5")
        for k, fr in enumerate(tone):
            for n, (re, im) in enumerate(fr):
                t = 2 * math.pi * k * n / 16
                self.assertAlmostEqual(re, 0.5 * math.cos(t), delta=1e-7)
                self.assertAlmostEqual(im, 0.5 * math.sin(t), delta=1e-7)

    def test_dc_corners_overflow_mix(self):
        for fr in self.frames("--stimulus", "dc", "--frames", "4", "--amplitude", "0.3"):
            self.assertEqual(len(set(fr)), 1)
            self.assertTrue(all(abs(v) <= f32(0.3) for v in fr[0]))
        with workdir() as w:
            w.vectors("--stimulus", "corners", "--frames", "12")
            rows = read_csv(w.out("vectors.csv"))
            patterns = set()
            for k in range(12):
                parts = [int(r[c]) for r in rows[16 * k:16 * k + 16] for c in ("in_rx", "in_ix")]
                self.assertTrue(set(parts) <= {32767, -32768}, "corners frame %d" % k)
                patterns.add(tuple(parts))
            self.assertEqual(len(patterns), 12)
            self.assertIn(tuple([32767] * 32), patterns)
            self.assertIn(tuple([-32768] * 32), patterns)
        for fr in self.frames("--stimulus", "overflow", "--frames", "6"):
            parts = [v for pair in fr for v in pair]
            self.assertTrue(all(1.0 <= abs(v) <= 2 - 2 ** -15 for v in parts))
            self.assertEqual(len({v > 0 for v in parts}), 1)
        with workdir() as w:
            w.vectors("--stimulus", "mix", "--frames", "14")
            s = w.summary()
            self.assertEqual([f["stimulus"] for f in w.records()], (KINDS * 3)[:14])
            self.assertEqual(s["frames_of_kind"], {"random": 3, "impulse": 3, "tone": 2, "dc": 2,
                                                   "corners": 2, "overflow": 2})


    def test_every_kind_at_every_n(self):
        for n in [64, 256, 1024, 4096]:
            with self.subTest(n=n):
                g = splitmix(9)
                want = [[(f32(g.unit() * 0.5), f32(g.unit() * 0.5)) for _ in range(n)] for _ in range(2)]
                self.assertEqual(self.frames("--stimulus", "random", "--frames", "2", "--seed", "9",
                                             "--amplitude", "0.5", n=n), want)
                # Impulses at the first, a middle and the last position, real
                # then imaginary (every frame up to 256 points, the first
                # ones beyond).
                some = 2 * n if n <= 256 else 3
                imp = self.frames("--stimulus", "impulse", "--frames", str(some), n=n)
                for j in [0, 1, 2] + ([n // 2 + 3, n - 1, n, 2 * n - 1] if n <= 256 else []):
                    fr = [(0.0, 0.0)] * n
                    fr[j % n] = (1.0, 0.0) if j < n else (0.0, 1.0)
                    self.assertEqual(imp[j], fr, "impulse frame %d" % j)
                # Tone k is e^(+j 2 pi k m / N); the quarter turns are exact.
                for k, fr in enumerate(self.frames("--stimulus", "tone", "--frames", "5", n=n)):
                    for m, (re, im) in enumerate(fr):
                        t = 2 * math.pi * k * m / n
                        self.assertAlmostEqual(re, math.cos(t), delta=1e-7, msg="tone %d sample %d" % (k, m))
                        self.assertAlmostEqual(im, math.sin(t), delta=1e-7, msg="tone %d sample %d" % (k, m))
                        if (k * m) % (n // 4) == 0:
                            self.assertIn((re, im), [(1.0, 0.0), (0.0, 1.0), (-1.0, 0.0), (0.0, -1.0)])
                corners = self.frames("--stimulus", "corners", "--frames", "10", n=n)
                for k, fr in enumerate(corners):
                    parts = {v for pair in fr for v in pair}
                    self.assertLessEqual(parts, {f32(32767 / 32768), -1.0}, "corners frame %d" % k)
                    if k < 8:  # the fixed patterns repeat every 16 samples
                        self.assertEqual(fr, fr[:16] * (n // 16), "corners frame %d" % k)
                self.assertEqual(corners[0], [(f32(32767 / 32768),) * 2] * n)
                for fr in self.frames("--stimulus", "overflow", "--frames", "2", n=n):
                    parts = [v for pair in fr for v in pair]
                    self.assertTrue(all(1.0 <= abs(v) <= 2 - 2 ** -15 for v in parts))
                    self.assertEqual(len({v > 0 for v in parts}), 1)


class Equivalence(unittest.TestCase):
    """Frame k of a batch is a single fft16 run on that frame, word for word."""

    def fft16(self, text):
        with workdir() as w:
            w.file("in.dat", text)
            r = subprocess.run([FFT16], cwd=w.path, input="0\nin.dat\nspectrum.dat\n", capture_output=True,
                               text=True, timeout=60)
            self.assertEqual(r.returncode, 0, r.stderr)
            with open(os.path.join(w.path, "cxk.dat")) as f:
                cxk = [int(v) for v in f.read().split()]
            with open(os.path.join(w.path, "xin.dat")) as f:
                xin = [int(v) for v in f.read().split()]
        return list(zip(cxk[0::2], cxk[1::2])), list(zip(xin[0::2], xin[1::2]))

    def check_batch(self, w, sample, texts=None):
        """`texts`: each frame as fft16 is to read it (default: the table's input column)."""
        rows = read_csv(w.out("vectors.csv"))
        _, inw = read_hex(w.out("input.hex"))
        _, outw = read_hex(w.out("output.hex"))
        ins, outs = unpack(inw, w.summary()["input"]["part_bits"]), unpack(outw, 17)
        for k in sample:
            fr = rows[16 * k:16 * k + 16]
            spectrum, quantised = self.fft16(texts[k] if texts else frame_text(fr))
            where = "frame %d" % k
            self.assertEqual(outs[16 * k:16 * k + 16], spectrum, where)
            self.assertEqual([(int(r["out_rx"]), int(r["out_ix"])) for r in fr], spectrum, where)
            self.assertEqual([(int(r["in_rx"]), int(r["in_ix"])) for r in fr], quantised, where)
            # The words as written: never cut, whatever the stimulus.
            self.assertEqual(ins[16 * k:16 * k + 16], quantised, where)

    def test_every_stimulus_kind(self):
        for kind in KINDS + ["mix"]:
            with self.subTest(kind=kind), workdir() as w:
                w.vectors("--stimulus", kind, "--frames", "40", "--seed", "7")
                self.check_batch(w, [0, 1, 13, 26, 39])

    def test_frames_from_a_file(self):
        g = splitmix(99)
        frames = [[(g.unit() * 1.5, g.unit() * 0.01) for _ in range(16)] for _ in range(5)]
        with workdir() as w:
            w.file("frames.dat", frames_file(frames))
            w.vectors("--input", "frames.dat", "--input-width", "17")
            self.check_batch(w, range(5), [frames_file([fr]) for fr in frames])


def fft16_run_files(text, names):
    """The named files of one fft16 run on an input file's text, as bytes."""
    with workdir() as w:
        w.file("in.dat", text)
        r = subprocess.run([FFT16], cwd=w.path, input="0\nin.dat\nspectrum.dat\n", capture_output=True,
                           text=True, timeout=60)
        if r.returncode != 0:
            raise AssertionError("fft16: status %d\n%s" % (r.returncode, r.stderr))
        out = {}
        for name in names:
            with open(os.path.join(w.path, name), "rb") as f:
                out[name] = f.read()
    return out


def fft16_spectrum(text):
    """cxk.dat of one fft16 run on an input file's text, as (re, im) pairs."""
    cxk = [int(v) for v in fft16_run_files(text, ["cxk.dat"])["cxk.dat"].split()]
    return list(zip(cxk[0::2], cxk[1::2]))


def model_spectra(frames, points=16):
    """The spectrum words of frames of input words, through the C interface."""
    text = "".join(" ".join("%d %d" % p for p in fr) + "\n" for fr in frames)
    r = subprocess.run([MODEL, str(points)], input=text, capture_output=True, text=True, timeout=600)
    if r.returncode != 0:
        raise AssertionError("model_frames: " + r.stderr)
    out = []
    for line in r.stdout.splitlines():
        v = [int(x) for x in line.split()]
        out.append(list(zip(v[0::2], v[1::2])))
    return out


def hex_parts(path):
    """(re, im) of every word of a packed hex file, the widths taken from its
    own header line and every line checked against them."""
    comments, words = read_hex(path)
    word = next(c for c in comments if c.startswith("// word: "))
    bits = int(re.search(r"re\[(\d+):0\]", word).group(1)) + 1
    digits = int(re.search(r"(\d+) hex digits", word).group(1))
    with open(path) as f:
        lengths = {len(l.rstrip("\n")) for l in f if not l.startswith("//")}
    assert lengths <= {digits}, (path, lengths, digits)
    return unpack(words, bits, im_first="{im[" in word)


def hex_split(re_path, im_path):
    parts = []
    for path in (re_path, im_path):
        comments, words = read_hex(path)
        bits = int(re.search(r"(?:re|im)\[(\d+):0\]", next(c for c in comments if c.startswith("// word: "))).group(1)) + 1
        parts.append([sext(v, bits) for v in words])
    return list(zip(*parts))


def set_points(out_dir):
    with open(os.path.join(out_dir, "summary.json")) as f:
        return json.load(f)["n"]


def set_frames(out_dir, packing="re-im"):
    """Input and output frames of a set, as its hex files hold them, N words a frame."""
    if packing == "split":
        ins = hex_split(os.path.join(out_dir, "input_re.hex"), os.path.join(out_dir, "input_im.hex"))
        outs = hex_split(os.path.join(out_dir, "output_re.hex"), os.path.join(out_dir, "output_im.hex"))
    else:
        ins = hex_parts(os.path.join(out_dir, "input.hex"))
        outs = hex_parts(os.path.join(out_dir, "output.hex"))
    n = set_points(out_dir)
    frame = lambda v: [v[k:k + n] for k in range(0, len(v), n)]
    return frame(ins), frame(outs)


class Consistency(unittest.TestCase):
    """Every set is consistent with itself: the model run on the words of
    input.hex, as written, gives the words of output.hex, frame by frame.
    The model is reached through the C interface (or, for words wider than
    its 17-bit inputs, through fft16), never through the tool's own output."""

    def check_set(self, w, packing="re-im", through_fft16=False):
        ins, outs = set_frames(w.out(), packing)
        n = w.summary()["n"]
        self.assertEqual(len(ins), w.summary()["frames"])
        self.assertTrue(all(len(fr) == n for fr in ins + outs))
        if through_fft16:
            want = [fft16_spectrum(" ".join("%r %r" % (a / 32768, b / 32768) for a, b in fr) + "\n") for fr in ins]
        else:
            want = model_spectra(ins, n)
        for k, (got, expected) in enumerate(zip(outs, want)):
            self.assertEqual(got, expected, "frame %d" % k)
        self.assertEqual(len(want), len(outs))

    # Frames of each N: enough for every kind of the mix (its sixth frame is
    # the first overflow frame) and for every impulse position at 16 points.
    FRAMES = {16: 300, 64: 120, 256: 48, 1024: 24, 4096: 12}

    def test_every_stimulus_kind_at_every_n(self):
        for n, frames in self.FRAMES.items():
            for kind in KINDS + ["mix"]:
                with self.subTest(n=n, kind=kind), workdir() as w:
                    w.vectors("--points", str(n), "--stimulus", kind, "--frames", str(frames), "--seed", "3",
                              "--no-accuracy", "--formats", "hex")
                    self.assertEqual(w.summary()["n"], n)
                    self.check_set(w)

    def test_every_packing_at_64_points(self):
        for packing in ["re-im", "im-re", "split"]:
            with self.subTest(packing=packing), workdir() as w:
                w.vectors("--points", "64", "--stimulus", "mix", "--frames", "18", "--packing", packing,
                          "--no-accuracy")
                self.check_set(w, packing)

    def test_the_mix_of_ten_thousand_frames_and_every_packing(self):
        # The set that once held 16-bit cuts of 17-bit inputs beside the
        # spectrum of the uncut values (frames 3443 and 8645 of seed 1).
        with workdir() as w:
            w.vectors("--stimulus", "mix", "--frames", "10000", "--seed", "1", "--no-accuracy")
            self.check_set(w)
        for packing in ["im-re", "split"]:
            with self.subTest(packing=packing), workdir() as w:
                w.vectors("--stimulus", "mix", "--frames", "60", "--packing", packing, "--no-accuracy")
                self.check_set(w, packing)

    def test_frames_from_a_file(self):
        # Beyond full scale and at the 17-bit limits: -2 is -65536, 2 - 2^-15 is 65535.
        for n in [16, 64, 256]:
            g = splitmix(5)
            frames = [[(g.unit() * 2, g.unit() * 0.3) for _ in range(n)] for _ in range(6)]
            frames.append([(-2.0, 2 - 2 ** -15), (1.0, -1.0)] + [(0.5, -0.5)] * (n - 2))
            with self.subTest(n=n), workdir() as w:
                w.file("frames.dat", frames_file(frames))
                w.vectors("--points", str(n), "--input", "frames.dat", "--input-width", "17")
                self.check_set(w)
                self.assertEqual(w.summary()["frames"], 7)

    def test_words_wider_than_the_datapath_input(self):
        # 100 is 3276800 in Q1.15: 23-bit words, beyond what the C interface
        # takes, so fft16 itself runs each frame.
        g = splitmix(8)
        frames = [[(g.unit() * 100, g.unit() * 3) for _ in range(16)] for _ in range(3)]
        with workdir() as w:
            w.file("frames.dat", frames_file(frames))
            w.vectors("--input", "frames.dat", "--input-width", "23")
            self.check_set(w, through_fft16=True)
        with workdir() as w:
            w.vectors("--stimulus", "overflow", "--amplitude", "4", "--frames", "3")
            self.assertEqual(w.summary()["input"]["part_bits"], 19)
            self.check_set(w, through_fft16=True)


class Simulator(unittest.TestCase):
    """Icarus Verilog loads the files with $readmemh and checks worked-out words."""

    def test_readmemh_of_every_packing(self):
        iverilog = shutil.which("iverilog")
        if not iverilog:
            if os.environ.get("CI"):
                self.fail("iverilog is not installed (.ci/packages.d/vectors.txt lists it)")
            self.skipTest("iverilog is not installed")
        words = 32 * 16
        for packing, files, extra in [
                ("re-im", {"IN": "input.hex", "OUT": "output.hex"}, []),
                ("im-re", {"IN": "input.hex", "OUT": "output.hex"}, ["-DIM_FIRST"]),
                ("split", {"IN_RE": "input_re.hex", "IN_IM": "input_im.hex",
                           "OUT_RE": "output_re.hex", "OUT_IM": "output_im.hex"}, [])]:
            with self.subTest(packing=packing), workdir() as w:
                w.vectors("--stimulus", "impulse", "--frames", "32", "--amplitude", "0.5", "--packing", packing)
                defines = ['-D%s="%s"' % (k, w.out(v)) for k, v in files.items()]
                tb = os.path.join(w.path, "tb.vvp")
                subprocess.run([iverilog, "-g2005", "-o", tb, "-DWORDS=%d" % words, *defines, *extra,
                                os.path.join(HERE, "readmem_tb.v")], check=True, timeout=120)
                r = subprocess.run(["vvp", "-n", tb], capture_output=True, text=True, timeout=120)
                self.assertIn("PASS", r.stdout, r.stdout + r.stderr)
                self.assertNotIn("FAIL", r.stdout)
                self.assertNotIn("WARNING", (r.stdout + r.stderr).upper())


def tool(name, what):
    """The path of a simulator, or a skip (a failure under CI, which installs it)."""
    path = shutil.which(name)
    if not path:
        if os.environ.get("CI"):
            raise AssertionError("%s is not installed (.ci/packages.d lists it)" % name)
        raise unittest.SkipTest("%s is not installed: %s" % (name, what))
    return path


class Headers(unittest.TestCase):
    """vectors.svh and vectors.vh describe their own set: a bench that takes
    every size, width, position and name from the header loads the hex
    files with it, in Icarus Verilog (-g2012 and -g2005) and in Verilator,
    and reads back the words the set holds."""

    BENCH = os.path.join(HERE, "header_tb.v")  # the same bench over either header
    CASES = [
        # arguments, what the header must say beyond the summary's own figures
        (["--stimulus", "mix", "--frames", "12"], {"packing": "re-im", "lsb": "17,0,17,0", "in_word": "34"}),
        (["--stimulus", "impulse", "--frames", "5", "--amplitude", "0.5", "--packing", "im-re", "--formats", "hex,bin"],
         {"packing": "im-re", "lsb": "0,16,0,17", "in_word": "32"}),
        (["--stimulus", "random", "--frames", "3", "--seed", "18446744073709551615", "--packing", "split",
          "--formats", "hex,csv"], {"packing": "split", "lsb": "0,0,0,0", "in_word": "16"}),
        (["--input", "f.dat", "--input-width", "20"], {"packing": "re-im", "lsb": "20,0,17,0", "in_word": "40"}),
        (["--points", "64", "--stimulus", "mix", "--frames", "3", "--ranks", "--trace"],
         {"packing": "re-im", "lsb": "16,0,17,0", "in_word": "32"}),
        (["--points", "256", "--stimulus", "dc", "--frames", "2", "--ranks", "--packing", "split"],
         {"packing": "split", "lsb": "0,0,0,0", "in_word": "16"}),
    ]

    def expected_lines(self, w, args, want):
        s = w.summary()
        fmt = s["formats"]
        bits = s["input"]["part_bits"]
        split = s["packing"] == "split"
        files = (["", ""] + s["files"][:4] if split else s["files"][:2] + ["", "", "", ""]) if "hex" in fmt \
            else [""] * 6
        files += [name if f in fmt else "" for f, name in [("csv", "vectors.csv"), ("jsonl", "frames.jsonl"),
                                                           ("bin", "vectors.bin"), ("bin", "vectors.bin.json")]]
        files.append("summary.json")
        stim = s["source"] == "stimulus"
        n = s["n"]
        inside = s.get("rank_vectors")
        reversed_ = inside["reversed"] if inside else []
        lines = [
            "points=%d frames=%d words=%d wrapped=%d" % (n, s["frames"], n * s["frames"], s["wraps"]["frames_wrapped"]),
            "in_bits=%d in_frac=15 widened=%d out_bits=17 out_frac=15 out_shift=%d" % (bits, s["input"]["widened"],
                                                                                      n.bit_length() - 1),
            "packing=%s split=%d in_word=%s out_word=%d lsb=%s" % (want["packing"], split, want["in_word"],
                                                                   17 if split else 34, want["lsb"]),
            "mult_alg=0 source=%s stimulus=%s seed=%d amplitude=%.6f input_file=%s" % (
                s["source"], s.get("stimulus", ""), s.get("seed", 0), s.get("amplitude", 0.0),
                s.get("input_file", "")),
            "files=" + ",".join(files),
            "ranks=%d rom=%s,%s trace=%s,%s rank_prefix=%s reversed=%s,%s,%s" % (
                s["ranks"], s["rom"]["cos"]["file"], s["rom"]["sin"]["file"], *(["trace.dat", "phase.dat"] if "trace" in s
                                                                                 else ["", ""]),
                "rank" if inside else "", *((["", *reversed_] if split else [*reversed_, "", ""]) if inside
                                            else ["", "", ""])),
        ]
        ins, outs = set_frames(w.out(), s["packing"])
        words = [(a, b) for fr_in, fr_out in zip(ins, outs) for a, b in zip(fr_in, fr_out)]
        lines += ["word %d: %d %d %d %d" % (k, a[0], a[1], b[0], b[1]) for k, (a, b) in enumerate(words)]
        return lines

    def printed(self, command, cwd):
        r = subprocess.run(command, cwd=cwd, capture_output=True, text=True, timeout=600)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        self.assertNotIn("WARNING", (r.stdout + r.stderr).upper())
        return [l for l in r.stdout.splitlines() if not l.startswith("- ") and "$finish" not in l]

    def test_both_headers_load_their_set(self):
        iverilog = tool("iverilog", "the headers are checked in Icarus Verilog")
        for k, (args, want) in enumerate(self.CASES):
            with self.subTest(args=args), workdir() as w:
                g = splitmix(11)
                w.file("f.dat", frames_file([[(g.unit() * 12, g.unit()) for _ in range(16)] for _ in range(2)]))
                w.vectors(*args)
                expected = self.expected_lines(w, args, want)
                for header, language in [(["-DSV_HEADER"], "-g2012"), ([], "-g2005")]:
                    vvp = os.path.join(w.path, language + ".vvp")
                    subprocess.run([iverilog, language, *header, "-I", w.out(), "-o", vvp, self.BENCH],
                                   check=True, timeout=120)
                    self.assertEqual(self.printed(["vvp", "-n", vvp], w.out()), expected, language)

    DESCRIBED_BENCH = """module described_tb;
`ifdef SV_HEADER
`include "vectors.svh"
`else
`include "vectors.vh"
`endif
initial begin
  $display("out=%0d,%0d,%0d mult=%0d", VEC_OUT_BITS, VEC_OUT_FRAC_BITS, VEC_OUT_SHIFT, VEC_MULT_ALG);
  $display("dp=%0d,%0d,%0d,%0d", VEC_DP_INPUT_BITS, VEC_DP_PHASE_BITS, VEC_DP_ADDER_BITS, VEC_DP_MULTIPLIER_BITS);
  $display("modes=%0s,%0s,%0s,%0s,%0s,%0s", VEC_DP_SCALING, VEC_DP_ROUNDING, VEC_DP_OVERFLOW, VEC_DP_PRODUCT,
           VEC_DP_DIRECTION, VEC_DP_ORDER);
  $display("files=%0s,%0s", VEC_EXPONENTS_HEX, VEC_DATAPATH_TOML);
  $finish;
end
endmodule
"""

    def test_headers_of_a_described_datapath(self):
        # The VEC_DP_ group, read by a simulator from either header, is the
        # description the summary holds.
        iverilog = tool("iverilog", "the headers are checked in Icarus Verilog")
        verilator = tool("verilator", "the headers are checked in Verilator")
        for config, exponents in [(["--input-bits", "18", "--scaling", "block-float", "--rounding", "convergent",
                                    "--product", "4-multiply", "--order", "digit-reversed"], "exponents.hex"),
                                  (["--points", "64", "--scaling", "2,1,0", "--overflow", "saturate",
                                    "--direction", "inverse"], "")]:
            with self.subTest(config=config), workdir() as w:
                w.vectors("--stimulus", "mix", "--frames", "3", *config)
                d = w.summary()["datapath"]
                r = d["registers"]
                scaling = d["scaling"] if isinstance(d["scaling"], str) else ",".join(map(str, d["scaling"]))
                expected = [
                    "out=%d,%d,%d mult=%d" % (r["adder_bits"], r["fraction_bits"],
                                              -1 if r["exponent"] is None else r["exponent"],
                                              d["product"] == "4-multiply"),
                    "dp=%d,%d,%d,%d" % (d["input_bits"], d["phase_bits"], r["adder_bits"], r["multiplier_bits"]),
                    "modes=%s,%s,%s,%s,%s,%s" % (scaling, d["rounding"], d["overflow"], d["product"], d["direction"],
                                                 d["order"]),
                    "files=%s,datapath.toml" % exponents]
                bench = w.file("described_tb.v", self.DESCRIBED_BENCH)
                for header, language in [(["-DSV_HEADER"], "-g2012"), ([], "-g2005")]:
                    vvp = os.path.join(w.path, language + ".vvp")
                    subprocess.run([iverilog, language, *header, "-I", w.out(), "-o", vvp, bench], check=True,
                                   timeout=120)
                    self.assertEqual(self.printed(["vvp", "-n", vvp], w.out()), expected, language)
                for extra in [["-DSV_HEADER", "--default-language", "1800-2017"], ["--default-language", "1364-2001"]]:
                    lint = subprocess.run([verilator, "--lint-only", "-Wall", "-Wno-UNUSEDPARAM", *extra,
                                           "-I" + w.out(), bench], capture_output=True, text=True, timeout=300)
                    self.assertEqual(lint.returncode, 0, " ".join(extra) + ": " + lint.stderr)

    def test_verilator_takes_both_headers(self):
        verilator = tool("verilator", "the headers are checked in Verilator")
        for k, (args, want) in enumerate(self.CASES):
            with self.subTest(args=args), workdir() as w:
                w.file("f.dat", frames_file([[(0.5, -3.0)] * 16]))
                w.vectors(*args)
                sv = ["-DSV_HEADER", "--default-language", "1800-2017"]
                for extra in [sv, ["--default-language", "1364-2001"]]:
                    r = subprocess.run([verilator, "--lint-only", "-Wall", "-Wno-UNUSEDPARAM", *extra, "-I" + w.out(),
                                        self.BENCH], capture_output=True, text=True, timeout=300)
                    self.assertEqual(r.returncode, 0, " ".join(extra) + ": " + r.stderr)
                if k == 0:
                    # and the SystemVerilog header built and run, reading what Icarus reads
                    obj = os.path.join(w.path, "obj")
                    r = subprocess.run([verilator, "--binary", "-j", "2", "-Wall", "-Wno-UNUSEDPARAM", *sv, "--Mdir",
                                        obj, "-I" + w.out(), self.BENCH], capture_output=True, text=True, timeout=600)
                    self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
                    self.assertEqual(self.printed([os.path.join(obj, "Vheader_tb")], w.out()),
                                     self.expected_lines(w, args, want))


def header_params(path):
    """The parameters of a vectors.svh or vectors.vh: name -> int, float or str."""
    params = {}
    with open(path) as f:
        for line in f:
            m = re.match(r"localparam (?:int |longint |bit \[63:0\] |\[63:0\] |real )?(VEC_\w+) = (.*?);", line)
            if not m:
                continue
            name, v = m.groups()
            if v.startswith('"'):
                params[name] = v[1:-1]
            elif v.startswith("64'd"):
                params[name] = int(v[4:])
            elif "." in v or "e" in v:
                params[name] = float(v)
            else:
                params[name] = int(v)
    return params


def least_registers(n, input_bits, scaling):
    """The narrowest adders and products of a scaling, as the datapath's page gives them."""
    ranks = int(round(math.log(n, 4)))
    if scaling == "unscaled":
        return input_bits + 2 * ranks + 2, input_bits + 2 * ranks + 2
    if scaling == "block-float":
        return input_bits + 2, input_bits + 2
    growth = sum(2 - int(s) for s in scaling.split(",")) if scaling != "halve" else 0
    return input_bits + 1 + growth, input_bits + growth


def digit_reverse(a, ranks):
    b = 0
    for _ in range(ranks):
        b, a = b * 4 + a % 4, a // 4
    return b


class HeaderDatapaths(unittest.TestCase):
    """Seeded random datapaths other than the default, with every packing,
    format and scaling: a bench that sizes its memories from the header
    alone (set_tb.v) reads the set with $readmemh in Verilator (-Wall,
    warnings fatal) through either header and finds every word that the
    set's CSV names; every VEC_ name of both headers, summary.json and
    datapath.toml is what the command line asked for; and the spectrum, read
    with the header's widths, positions, fraction bits, shift and order, is
    the DFT of the input. FFT16_HEADER_SEED picks other datapaths."""

    SEED = int(os.environ.get("FFT16_HEADER_SEED", "27"))
    DATAPATHS = 8
    BENCH = os.path.join(HERE, "set_tb.v")

    @staticmethod
    def draw(g, k):
        """Datapath k and its run: the arguments and what they ask for. The
        scaling, packing, rounding, direction and order take their turns, so
        that a few datapaths meet every one; the rest is drawn."""
        pick = lambda seq: seq[g.u64() % len(seq)]
        turn = lambda seq, every=1: seq[k // every % len(seq)]
        n = pick([16, 64, 256])
        ranks = int(round(math.log(n, 4)))
        while True:
            scaling = turn(["block-float", "schedule", "unscaled", "halve"])
            if scaling == "schedule":
                scaling = ",".join(str(g.u64() % 3) for _ in range(ranks))
            input_bits = 8 + g.u64() % 21
            adder, multiplier = least_registers(n, input_bits, scaling)
            extra_a, extra_m = (g.u64() % 3, g.u64() % 3) if g.u64() % 2 else (0, 0)
            # a vector set holds words of up to 32 bits
            if adder + extra_a <= 32 and multiplier + extra_m <= 32:
                break
        want = {
            "points": n, "ranks": ranks, "input_bits": input_bits, "phase_bits": 8 + g.u64() % 24,
            "adder_bits": adder + extra_a, "multiplier_bits": multiplier + extra_m, "scaling": scaling,
            "rounding": turn(["convergent", "half-up", "truncate"]), "overflow": pick(["wrap", "saturate"]),
            "product": pick(["3-multiply", "4-multiply"]), "direction": turn(["inverse", "forward"]),
            "order": turn(["digit-reversed", "natural"], 2), "packing": turn(["split", "re-im", "im-re"]),
            "formats": ["hex", "csv", "jsonl"] + (["bin"] if k % 2 == 0 else []),
            # (--trace is the console program's words, for its datapath alone)
            "trace": False, "ranks_files": g.u64() % 3 == 0,
            "frames": 2 + g.u64() % 4,
            "input_width": None, "widths_given": bool(extra_a or extra_m),
        }
        args = ["--points", str(n), "--input-bits", str(input_bits), "--phase-bits", str(want["phase_bits"]),
                "--scaling", scaling, "--rounding", want["rounding"], "--overflow", want["overflow"],
                "--product", want["product"], "--direction", want["direction"], "--order", want["order"],
                "--packing", want["packing"], "--formats", ",".join(want["formats"])]
        if extra_a or extra_m:
            args += ["--adder-bits", str(want["adder_bits"]), "--multiplier-bits", str(want["multiplier_bits"])]
        if g.u64() % 2:
            want["input_width"] = input_bits + g.u64() % (33 - input_bits)
            args += ["--input-width", str(want["input_width"])]
        if want["ranks_files"]:
            args.append("--ranks")
        if k % 4 == 3:
            want["source"] = "file"
            want["frames_text"] = frames_file([[(g.unit() * 0.9, g.unit() * 0.9) for _ in range(n)]
                                               for _ in range(want["frames"])])
            args += ["--input", "in.dat"]
        else:
            want.update(source="stimulus", stimulus=pick(KINDS + ["mix"]), seed=g.u64(),
                        amplitude=pick([0.25, 0.5, 0.875, 1.0]))
            args += ["--stimulus", want["stimulus"], "--seed", str(want["seed"]), "--amplitude",
                     repr(want["amplitude"]), "--frames", str(want["frames"])]
        return args, want

    def expected_params(self, w, want):
        """Every VEC_ name from the command line and the set's own files."""
        n, bits_in = want["points"], want["input_bits"]
        split = want["packing"] == "split"
        rows = read_csv(w.out("vectors.csv"))
        parts = [int(r[c]) for r in rows for c in ("in_rx", "in_ix")]

        def bits_of(lo, hi):
            bits = bits_in
            while not -(1 << (bits - 1)) <= lo <= hi < 1 << (bits - 1):
                bits += 1
            return bits

        in_bits = bits_in
        if want["input_width"]:
            in_bits = want["input_width"]
        elif want["source"] == "stimulus":
            # Widened to the stimulus's peak: the overflow kind's is all but 2
            # (a mix of five frames has none of it); full scale saturates.
            over = want["stimulus"] == "overflow" or (want["stimulus"] == "mix" and want["frames"] > 5)
            peak = want["amplitude"] * ((32768 + 0x7fff) / 32768 if over else 1)
            top = math.floor(peak * 2 ** (bits_in - 1) + 0.5) if peak > 1 else 0
            in_bits = bits_of(-top, top)
        self.assertGreaterEqual(in_bits, bits_of(min(parts), max(parts)), "the words hold every sample")
        out_bits = want["adder_bits"]
        scaling = want["scaling"]
        shift = {"halve": 2 * want["ranks"], "unscaled": 0, "block-float": -1}[scaling] if scaling[0].isalpha() \
            else sum(int(s) for s in scaling.split(","))

        def lsb(bits):
            return {"re-im": (bits, 0), "im-re": (0, bits), "split": (0, 0)}[want["packing"]]

        records = w.records()
        fmt = want["formats"]
        hexes = ["input_re.hex", "input_im.hex", "output_re.hex", "output_im.hex"] if split else \
            ["input.hex", "output.hex"]
        rev = (["output_reversed_re.hex", "output_reversed_im.hex"] if split else ["output_reversed.hex"]) \
            if want["ranks_files"] else []
        stim = want["source"] == "stimulus"
        return {
            "VEC_POINTS": n, "VEC_RANKS": want["ranks"], "VEC_FRAMES": want["frames"], "VEC_WORDS": n * want["frames"],
            "VEC_FRAMES_WRAPPED": sum(1 for r in records if r["wrapped"]),
            "VEC_IN_BITS": in_bits, "VEC_IN_FRAC_BITS": bits_in - 1, "VEC_IN_WIDENED": int(in_bits > bits_in and not want["input_width"]),
            "VEC_OUT_BITS": out_bits, "VEC_OUT_FRAC_BITS": bits_in - 1, "VEC_OUT_SHIFT": shift,
            "VEC_PACKING": want["packing"], "VEC_SPLIT": int(split),
            "VEC_IN_WORD_BITS": in_bits * (1 if split else 2), "VEC_OUT_WORD_BITS": out_bits * (1 if split else 2),
            "VEC_IN_RE_LSB": lsb(in_bits)[0], "VEC_IN_IM_LSB": lsb(in_bits)[1],
            "VEC_OUT_RE_LSB": lsb(out_bits)[0], "VEC_OUT_IM_LSB": lsb(out_bits)[1],
            "VEC_MULT_ALG": int(want["product"] == "4-multiply"),
            "VEC_SOURCE": want["source"], "VEC_STIMULUS": want.get("stimulus", ""), "VEC_SEED": want.get("seed", 0),
            "VEC_AMPLITUDE": want.get("amplitude", 0.0), "VEC_INPUT_FILE": "" if stim else "in.dat",
            "VEC_INPUT_HEX": "" if split else hexes[0], "VEC_OUTPUT_HEX": "" if split else hexes[1],
            "VEC_INPUT_RE_HEX": hexes[0] if split else "", "VEC_INPUT_IM_HEX": hexes[1] if split else "",
            "VEC_OUTPUT_RE_HEX": hexes[2] if split else "", "VEC_OUTPUT_IM_HEX": hexes[3] if split else "",
            "VEC_CSV": "vectors.csv", "VEC_JSONL": "frames.jsonl",
            "VEC_BIN": "vectors.bin" if "bin" in fmt else "", "VEC_BIN_JSON": "vectors.bin.json" if "bin" in fmt else "",
            "VEC_TRACE": "trace.dat" if want["trace"] else "", "VEC_PHASE": "phase.dat" if want["trace"] else "",
            "VEC_RANK_PREFIX": "rank" if want["ranks_files"] else "",
            "VEC_OUTPUT_REVERSED_HEX": rev[0] if rev and not split else "",
            "VEC_OUTPUT_REVERSED_RE_HEX": rev[0] if rev and split else "",
            "VEC_OUTPUT_REVERSED_IM_HEX": rev[-1] if rev and split else "",
            "VEC_EXPONENTS_HEX": "exponents.hex" if scaling == "block-float" else "",
            "VEC_DATAPATH_TOML": "datapath.toml", "VEC_SUMMARY": "summary.json",
            "VEC_DP_INPUT_BITS": bits_in, "VEC_DP_PHASE_BITS": want["phase_bits"],
            "VEC_DP_ADDER_BITS": out_bits, "VEC_DP_MULTIPLIER_BITS": want["multiplier_bits"],
            # an explicit width equal to the one the scaling needs is still given
            "VEC_DP_ADDER_BITS_GIVEN": want["adder_bits"] if want["widths_given"] else 0,
            "VEC_DP_MULTIPLIER_BITS_GIVEN": want["multiplier_bits"] if want["widths_given"] else 0,
            "VEC_DP_SCALING": scaling, "VEC_DP_ROUNDING": want["rounding"], "VEC_DP_OVERFLOW": want["overflow"],
            "VEC_DP_PRODUCT": want["product"], "VEC_DP_DIRECTION": want["direction"], "VEC_DP_ORDER": want["order"],
        }

    def check_rom(self, w, params, want):
        # The ROM files are named for N and the phase factors' fraction bits
        # and hold cos and minus sin of 2 pi k / N in those bits.
        frac = want["phase_bits"] - 1
        for name, f in [("VEC_COS_COE", math.cos), ("VEC_SIN_COE", lambda a: -math.sin(a))]:
            self.assertEqual(params[name], "%s%d%db.coe" % (name[4:7].lower(), want["points"], frac))
            with open(w.out(params[name])) as fh:
                text = fh.read()
            self.assertIn("Data_Width=%d;" % frac, text)
            self.assertIn("Depth=%d;" % want["points"], text)
            words = [int(v, 16) for v in re.findall(r"^([0-9a-f]+)[,;]?$", text, re.M)]
            self.assertEqual(len(words), want["points"], name)
            mask = (1 << frac) - 1
            for k in (1, want["points"] // 8, want["points"] // 3):
                ideal = f(2 * math.pi * k / want["points"]) * (1 << frac)
                d = (words[k] - round(ideal)) & mask
                self.assertLessEqual(min(d, mask + 1 - d), 1, (name, k))

    def check_hex_comments(self, w, params, want):
        """The comment lines of every hex file say the header's widths."""
        n = want["points"]
        for key, bits_key, what in [("VEC_INPUT", "VEC_IN_BITS", "sample"), ("VEC_OUTPUT", "VEC_OUT_BITS", "bin")]:
            bits = params[bits_key]
            names = [params[key + "_RE_HEX"], params[key + "_IM_HEX"]] if params["VEC_SPLIT"] else \
                [params[key + "_HEX"]]
            for name in names:
                with open(w.out(name)) as fh:
                    lines = fh.read().splitlines()
                comments = [l for l in lines if l.startswith("//")]
                words = [l for l in lines if l and not l.startswith("//")]
                word_bits = bits if params["VEC_SPLIT"] else 2 * bits
                self.assertIn("// N = %d %ss a frame" % (n, what), "\n".join(comments), name)
                self.assertIn("// word: %d bits" % word_bits, "\n".join(comments), name)
                self.assertIn("%d hex digits" % ((word_bits + 3) // 4), "\n".join(comments), name)
                self.assertIn("// words: %12d" % params["VEC_WORDS"], comments, name)
                self.assertEqual(len(words), params["VEC_WORDS"], name)
                self.assertTrue(all(len(v) == (word_bits + 3) // 4 for v in words), name)
                if what == "bin":
                    self.assertIn("digit_reverse" if want["order"] == "digit-reversed" else "is bin k of frame f",
                                  "\n".join(comments), name)

    def check_binary(self, w, params):
        """vectors.bin holds the CSV's words, and its sidecar the header's widths."""
        n, frames = params["VEC_POINTS"], params["VEC_FRAMES"]
        with open(w.out(params["VEC_BIN_JSON"])) as fh:
            side = json.load(fh)
        self.assertEqual((side["n"], side["frames"], side["record_bytes"], side["shape"]), (n, frames, 16 * n,
                                                                                           [frames, 2, n, 2]))
        self.assertEqual((side["input"]["part_bits"], side["input"]["fraction_bits"], side["output"]["part_bits"],
                          side["output"]["fraction_bits"]), (params["VEC_IN_BITS"], params["VEC_IN_FRAC_BITS"],
                                                             params["VEC_OUT_BITS"], params["VEC_OUT_FRAC_BITS"]))
        words = struct.unpack("<%di" % (4 * n * frames), read_bytes(w.out(params["VEC_BIN"])))
        rows = read_csv(w.out(params["VEC_CSV"]))
        for f in range(frames):
            record = words[4 * n * f:4 * n * (f + 1)]
            fr = rows[f * n:(f + 1) * n]
            self.assertEqual(list(record[:2 * n]), [int(r[c]) for r in fr for c in ("in_rx", "in_ix")])
            self.assertEqual(list(record[2 * n:]), [int(r[c]) for r in fr for c in ("out_rx", "out_ix")])

    def check_spectrum(self, w, params, want):
        """Read with the header's meaning, the spectrum is the DFT of the
        input: its least-squares gain is 1 and what is left is small."""
        n, ranks = want["points"], want["ranks"]
        rows = read_csv(w.out("vectors.csv"))
        records = w.records()
        exponents = []
        if params["VEC_OUT_SHIFT"] < 0:
            with open(w.out(params["VEC_EXPONENTS_HEX"])) as fh:
                exponents = [int(l, 16) for l in fh.read().splitlines() if l and not l.startswith("//")]
            self.assertEqual(exponents, [r["exponent"] for r in records])
        sign = 1 if want["direction"] == "inverse" else -1
        num = den = 0.0
        left = 0.0
        for f in range(want["frames"]):
            if records[f]["wrapped"]:
                continue
            fr = rows[f * n:(f + 1) * n]
            x = [complex(int(r["in_rx"]), int(r["in_ix"])) / 2 ** params["VEC_IN_FRAC_BITS"] for r in fr]
            shift = exponents[f] if exponents else params["VEC_OUT_SHIFT"]
            for a in range(n):
                k = digit_reverse(a, ranks) if want["order"] == "digit-reversed" else a
                ref = sum(x[m] * complex(math.cos(2 * math.pi * m * k / n), sign * math.sin(2 * math.pi * m * k / n))
                          for m in range(n)) / 2 ** shift
                got = complex(int(fr[a]["out_rx"]), int(fr[a]["out_ix"])) / 2 ** params["VEC_OUT_FRAC_BITS"]
                num += (got * ref.conjugate()).real
                den += abs(ref) ** 2
                left += abs(got - ref) ** 2
        if den > 0:
            self.assertAlmostEqual(num / den, 1.0, delta=0.05)
            self.assertLess(left / den, 0.05)

    def test_random_datapaths_through_their_headers(self):
        verilator = tool("verilator", "the headers are checked in Verilator")
        g = splitmix(self.SEED)
        for k in range(self.DATAPATHS):
            args, want = self.draw(g, k)
            with self.subTest(seed=self.SEED, datapath=k, args=" ".join(args)), workdir() as w:
                if want["source"] == "file":
                    w.file("in.dat", want["frames_text"])
                w.vectors(*args)
                svh = header_params(w.out("vectors.svh"))
                self.assertEqual(header_params(w.out("vectors.vh")), svh)
                expected = self.expected_params(w, want)
                self.assertEqual(sorted(svh), sorted([*expected, "VEC_COS_COE", "VEC_SIN_COE"]))
                for name, value in expected.items():
                    self.assertEqual(svh[name], value, name)
                # every file named is in the set (the input file is the user's, as given)
                for name, value in svh.items():
                    if name != "VEC_INPUT_FILE" and isinstance(value, str) and value.endswith((".hex", ".csv", ".jsonl", ".bin", ".json",
                                                                  ".dat", ".coe", ".toml")):
                        self.assertTrue(os.path.isfile(w.out(value)), name)
                self.check_rom(w, svh, want)
                self.check_hex_comments(w, svh, want)
                self.check_spectrum(w, svh, want)
                if svh["VEC_BIN"]:
                    self.check_binary(w, svh)
                s = w.summary()
                self.assertEqual((s["input"]["part_bits"], s["input"]["word_bits"], s["output"]["part_bits"],
                                  s["output"]["word_bits"], s["wraps"]["frames_wrapped"], s["n"], s["frames"]),
                                 (svh["VEC_IN_BITS"], svh["VEC_IN_WORD_BITS"], svh["VEC_OUT_BITS"],
                                  svh["VEC_OUT_WORD_BITS"], svh["VEC_FRAMES_WRAPPED"], want["points"], want["frames"]))
                d = s["datapath"]
                asked = {f: want[f] for f in ("points", "input_bits", "phase_bits", "rounding", "overflow", "product",
                                              "direction", "order")}
                self.assertEqual({f: d[f] for f in asked}, asked)
                self.assertEqual((d["registers"]["adder_bits"], d["registers"]["multiplier_bits"]),
                                 (want["adder_bits"], want["multiplier_bits"]))
                self.check_toml(w, want)
                for header, language in [(["-DSV_HEADER"], "1800-2017"), ([], "1364-2001")]:
                    obj = os.path.join(w.path, "obj-" + language)
                    r = subprocess.run([verilator, "--binary", "-j", "2", "-Wall", *header, "--default-language",
                                        language, "--Mdir", obj, "-I" + w.out(), self.BENCH],
                                       capture_output=True, text=True, timeout=600)
                    self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
                    run = subprocess.run([os.path.join(obj, "Vset_tb")], cwd=w.out(), capture_output=True, text=True,
                                         timeout=300)
                    self.assertIn("checked %d words, 0 mismatches" % svh["VEC_WORDS"], run.stdout,
                                  language + ": " + run.stdout[-2000:])

    def check_toml(self, w, want):
        import tomllib
        with open(w.out("datapath.toml"), "rb") as fh:
            t = tomllib.load(fh)["datapath"]
        scaling = t["scaling"] if isinstance(t["scaling"], str) else ",".join(map(str, t["scaling"]))
        self.assertEqual(scaling, want["scaling"])
        for f in ("points", "input_bits", "phase_bits", "rounding", "overflow", "product", "direction", "order"):
            self.assertEqual(t[f], want[f], f)
        # 0: as the scaling needs, which the comment names
        for f in ("adder_bits", "multiplier_bits"):
            self.assertIn(t[f], (0, want[f]), f)
        # and the model takes it back as the same datapath
        r = w.run("--config", w.out("datapath.toml"), "--stimulus", "dc", "--frames", "1", "--out", "again",
                  "--quiet", "--no-accuracy")
        self.assertEqual(r.returncode, 0, r.stderr)
        with open(os.path.join(w.path, "again", "summary.json")) as fh:
            self.assertEqual(json.load(fh)["datapath"]["registers"], w.summary()["datapath"]["registers"])


class Wraps(unittest.TestCase):
    """Where the datapath wrapped, as the summary reports it."""

    def test_overflow_wraps_and_small_stimuli_do_not(self):
        with workdir() as w:
            w.vectors("--stimulus", "overflow", "--frames", "20")
            s = w.summary()["wraps"]
            self.assertEqual(s["frames_wrapped"], 20)
            self.assertEqual(s["frames_with_adder_wraps"], 20)
            for b in s["by_butterfly"][:4]:
                self.assertEqual(b["adder_frames"], 20, "rank 0 butterfly %d" % b["butterfly"])
        for kind in KINDS + ["mix"]:
            with self.subTest(kind=kind), workdir() as w:
                # overflow reaches magnitude 2, so half the amplitude keeps it inside 0.25
                amp = "0.125" if kind in ("overflow", "mix") else "0.25"
                w.vectors("--stimulus", kind, "--frames", "300", "--amplitude", amp)
                s = w.summary()
                parts = [abs(float(r[c])) for r in read_csv(w.out("vectors.csv")) for c in ("in_re", "in_im")]
                self.assertLessEqual(max(parts), 0.25)
                self.assertEqual((s["wraps"]["adder_wraps"], s["wraps"]["multiplier_wraps"]), (0, 0))
                self.assertFalse(any(f["wrapped"] for f in w.records()))

    def test_one_known_product_past_16_bits(self):
        # x = (a, ja, -a, -ja) at samples 2, 6, 10, 14 sends 4a / 4 = a into
        # output 1 of butterfly 2 and nothing elsewhere. Its phase factor is
        # W^2; the 3-multiply product forms xr (wr - wi) = 1.414 a, which
        # passes 16 bits for a = 0.75 and stays inside for a = 0.70.
        def frame(a):
            fr = [(0.0, 0.0)] * 16
            fr[2], fr[6], fr[10], fr[14] = (a, 0.0), (0.0, a), (-a, 0.0), (0.0, -a)
            return fr
        with workdir() as w:
            w.file("frames.dat", frames_file([frame(0.75), frame(0.70)]))
            w.vectors("--input", "frames.dat")
            s = w.summary()
            wrapped, clean = w.records()
            self.assertEqual((wrapped["adder_wraps"], wrapped["multiplier_wraps"]), (0, 1))
            self.assertEqual((wrapped["adder_butterflies"], wrapped["multiplier_butterflies"]), ([], [2]))
            self.assertFalse(clean["wrapped"])
            self.assertEqual([(b["butterfly"], b["rank"]) for b in s["wraps"]["by_butterfly"]
                              if b["multiplier_frames"]], [(2, 0)])
            self.assertEqual(s["wraps"]["frames_wrapped"], 1)

    def test_known_products_past_16_bits_at_every_n(self):
        # The frame above at N points: butterfly b of rank 0 takes samples
        # b, b + N/4, b + N/2, b + 3N/4 and multiplies output 1 by W_N^b.
        # W_N^(N/8) is W_16^2, the factor whose pre-addition passes 16 bits
        # for a = 0.75; every butterfly of the later ranks is rank-numbered
        # from N/4 on, with N/4 of them a rank.
        for n in [64, 256, 1024, 4096]:
            b = n // 8
            def frame(a):
                fr = [(0.0, 0.0)] * n
                fr[b], fr[b + n // 4], fr[b + n // 2], fr[b + 3 * n // 4] = (a, 0.0), (0.0, a), (-a, 0.0), (0.0, -a)
                return fr
            with self.subTest(n=n), workdir() as w:
                w.file("frames.dat", frames_file([frame(0.75), frame(0.70)]))
                w.vectors("--points", str(n), "--input", "frames.dat", "--no-accuracy")
                s = w.summary()
                wrapped, clean = w.records()
                self.assertEqual((wrapped["adder_wraps"], wrapped["multiplier_wraps"]), (0, 1))
                self.assertEqual((wrapped["adder_butterflies"], wrapped["multiplier_butterflies"]), ([], [b]))
                self.assertFalse(clean["wrapped"])
                ranks = {4 ** k: k for k in range(2, 7)}[n]
                self.assertEqual((s["ranks"], s["butterflies"]), (ranks, n // 4 * ranks))
                by = s["wraps"]["by_butterfly"]
                self.assertEqual([x["butterfly"] for x in by], list(range(n // 4 * ranks)))
                self.assertEqual([x["rank"] for x in by], [k // (n // 4) for k in range(n // 4 * ranks)])
                self.assertEqual([(x["butterfly"], x["rank"]) for x in by if x["multiplier_frames"]], [(b, 0)])
        # The overflow stimulus wraps the first adder of every rank-0 butterfly.
        with workdir() as w:
            w.vectors("--points", "256", "--stimulus", "overflow", "--frames", "3", "--no-accuracy")
            by = w.summary()["wraps"]["by_butterfly"]
            self.assertTrue(all(x["adder_frames"] == 3 for x in by[:64]))
            self.assertEqual([r["adder_butterflies"][:64] for r in w.records()], [list(range(64))] * 3)

    def test_the_runs_sqnr_is_the_energy_of_its_frames_together(self):
        # A plain model of the definition: the DFT of each frame's input
        # words over N is the exact spectrum in output LSB (Q1.15 in, Q2.15
        # out); the energies of the frames that did not wrap, added up.
        for points, args in [(16, ["--stimulus", "mix", "--frames", "12"]),
                             (64, ["--points", "64", "--stimulus", "random", "--frames", "9", "--amplitude", "0.9"])]:
            with self.subTest(args=args), workdir() as w:
                r = w.run("--out", "out", *args)
                self.assertEqual(r.returncode, 0, r.stderr)
                rows = read_csv(w.out("vectors.csv"))
                wrapped = [rec["wrapped"] for rec in w.records()]
                sums = {True: [0.0, 0.0], False: [0.0, 0.0]}
                for f, was_wrapped in enumerate(wrapped):
                    fr = rows[f * points:(f + 1) * points]
                    x = [complex(int(r_["in_rx"]), int(r_["in_ix"])) for r_ in fr]
                    for k in range(points):
                        exact = sum(x[m] * complex(math.cos(2 * math.pi * m * k / points),
                                                   -math.sin(2 * math.pi * m * k / points))
                                    for m in range(points)) / points
                        got = complex(int(fr[k]["out_rx"]), int(fr[k]["out_ix"]))
                        sums[was_wrapped][0] += abs(exact) ** 2
                        sums[was_wrapped][1] += abs(got - exact) ** 2
                clean = 10 * math.log10(sums[False][0] / sums[False][1])
                every = 10 * math.log10((sums[False][0] + sums[True][0]) / (sums[False][1] + sums[True][1]))
                a = w.summary()["accuracy"]
                self.assertAlmostEqual(a["sqnr_db"], clean, places=5)
                self.assertAlmostEqual(a["every_frame_sqnr_db"], every, places=5)
                self.assertEqual(a["sqnr_frames"], wrapped.count(False))
                self.assertIn("SQNR %.1f dB over the %d frames that did not wrap" % (clean, wrapped.count(False)),
                              r.stderr)
                if any(wrapped):
                    self.assertIn("(every frame: %.1f dB)" % every, r.stderr)

    def test_fail_on_wrap(self):
        with workdir() as w:
            r = w.run("--stimulus", "overflow", "--frames", "3", "--out", "out", "--fail-on-wrap")
            self.assertEqual(r.returncode, 3)
            self.assertIn("3 of 3 frames wrapped", r.stderr)
            self.assertTrue(w.summary()["wraps"]["fail_on_wrap"])
            r = w.run("--stimulus", "random", "--frames", "3", "--amplitude", "0.25", "--out", "out2",
                      "--fail-on-wrap")
            self.assertEqual(r.returncode, 0, r.stderr)
            # A saturating datapath's overflows are saturations: the message,
            # the summary (beside the counts' old names) and the report say so.
            r = w.run("--stimulus", "overflow", "--frames", "3", "--overflow", "saturate", "--out", "sat",
                      "--fail-on-wrap", "--report", "sat.html", "--sweep", "--sweep-frames", "4")
            self.assertEqual(r.returncode, 3)
            self.assertIn("3 of 3 frames saturated", r.stderr)
            with open(os.path.join(w.path, "sat", "summary.json")) as f:
                wraps = json.load(f)["wraps"]
            self.assertEqual((wraps["frames_saturated"], wraps["frames_wrapped"], wraps["overflow"]), (3, 3, "saturate"))
            self.assertNotIn("frames_saturated", w.summary()["wraps"])
            page = read_text(os.path.join(w.path, "sat.html"))
            page = page.replace("overflow-wrap", "").replace("flex-wrap: wrap", "").replace("--fail-on-wrap", "")
            self.assertNotIn("wrap", page)
            self.assertIn("3 saturated", page)


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def read_text(path):
    with open(path) as f:
        return f.read()


def words_of(out_dir, names):
    """(re, im) of a set's words in one file or a split pair."""
    if len(names) == 2:
        return hex_split(os.path.join(out_dir, names[0]), os.path.join(out_dir, names[1]))
    return hex_parts(os.path.join(out_dir, names[0]))


def trace_text(records):
    """trace.dat's lines of butterfly inputs, fft16's form: the low 16 bits of each part, "\\h"."""
    return "".join("%x\\h\n%x\\h\n" % (re & 0xffff, im & 0xffff) for re, im in records)


class Inside(unittest.TestCase):
    """The files from inside the transform: the ROM files of every N, the
    trace and phase files, and the words after every rank, against fft16
    (at 16 points), against the ROM files written apart in Python
    (tests/vectors/phase_coe.py) and
    against a tiny model of the datapath written apart in Python
    (tests/vectors/tiny_model.py)."""

    def test_rom_files_of_every_n(self):
        with workdir() as w:
            for n in [16, 64, 256, 1024, 4096]:
                with self.subTest(n=n):
                    out = "set%d" % n
                    r = w.run("--points", str(n), "--stimulus", "dc", "--frames", "1", "--out", out, "--quiet",
                              "--no-accuracy")
                    self.assertEqual(r.returncode, 0, r.stderr)
                    cos, sin = "cos%d15b.coe" % n, "sin%d15b.coe" % n
                    subprocess.run([sys.executable, os.path.join(HERE, "phase_coe.py"), "--points",
                                    str(n), os.path.join(w.path, "c.coe"), os.path.join(w.path, "s.coe")], check=True)
                    for mine, theirs in [(cos, "c.coe"), (sin, "s.coe")]:
                        with open(os.path.join(w.path, out, mine), "rb") as a, \
                                open(os.path.join(w.path, theirs), "rb") as b:
                            self.assertEqual(a.read(), b.read(), mine)
                    s = json.loads(read_text(os.path.join(w.path, out, "summary.json")))
                    self.assertEqual(s["rom"], {"data_width": 15, "depth": n,
                                                "cos": {"file": cos, "component": "cos%d" % n},
                                                "sin": {"file": sin, "component": "sin%d" % n}})
                    self.assertIn(cos, s["files"])
        # At 16 points they are fft16's own files, byte for byte.
        with workdir() as w:
            w.vectors("--stimulus", "random", "--frames", "1")
            got = {n: read_bytes(w.out(n)) for n in ["cos1615b.coe", "sin1615b.coe"]}
        self.assertEqual(fft16_run_files("0 0 " * 16, got.keys()), got)

    def test_trace_and_phase_files_are_fft16s(self):
        # Frame after frame, each frame's block is fft16's trace.dat of that
        # frame; phase.dat is fft16's, the same for every frame.
        g = splitmix(21)
        frames = [[(g.unit(), g.unit()) for _ in range(16)] for _ in range(4)]
        frames.append([(0.5, 0.0)] * 16)  # the worked example: 4000\h and 0\h
        with workdir() as w:
            w.file("f.dat", frames_file(frames))
            w.vectors("--input", "f.dat", "--trace", "--formats", "hex")
            trace = read_bytes(w.out("trace.dat"))
            phase = read_bytes(w.out("phase.dat"))
            self.assertEqual(w.summary()["trace"], {"trace": "trace.dat", "phase": "phase.dat",
                                                    "trace_lines_per_frame": 64, "phase_lines": 32})
        lines = trace.split(b"\n")[:-1]
        self.assertEqual(len(lines), 64 * len(frames))
        for k, fr in enumerate(frames):
            theirs = fft16_run_files(frames_file([fr]), ["trace.dat", "phase.dat"])
            self.assertEqual(b"".join(l + b"\n" for l in lines[64 * k:64 * k + 64]), theirs["trace.dat"], "frame %d" % k)
            self.assertEqual(phase, theirs["phase.dat"])
        self.assertEqual(lines[-64:-32], [b"4000\\h", b"0\\h"] * 16)

    def test_trace_and_phase_files_of_every_n(self):
        for n, frames in [(64, 6), (256, 3), (1024, 2)]:
            with self.subTest(n=n), workdir() as w:
                w.vectors("--points", str(n), "--stimulus", "mix", "--frames", str(frames), "--trace", "--formats",
                          "hex", "--no-accuracy", "--input-width", "17")
                ins, _ = set_frames(w.out())
                want = "".join(trace_text(tiny_model.run(fr)[1]) for fr in ins)
                self.assertEqual(read_text(w.out("trace.dat")), want)
                phase = "".join("%x\n" % (im & 0xffff) for _, im in tiny_model.phase_factors(n))
                self.assertEqual(read_text(w.out("phase.dat")), phase)

    def test_words_after_every_rank_are_the_tiny_models(self):
        for n, frames, packing in [(16, 60, "re-im"), (64, 30, "im-re"), (256, 12, "split"), (1024, 3, "re-im")]:
            with self.subTest(n=n, packing=packing), workdir() as w:
                w.vectors("--points", str(n), "--stimulus", "mix", "--frames", str(frames), "--ranks", "--packing",
                          packing, "--no-accuracy", "--input-width", "17")
                s = w.summary()
                ranks = s["ranks"]
                self.assertEqual(len(s["rank_vectors"]["ranks"]), ranks)
                for names in s["rank_vectors"]["ranks"] + [s["rank_vectors"]["reversed"]]:
                    for name in names:
                        self.assertIn(name, s["files"])
                        comments, body = read_hex(w.out(name))
                        self.assertEqual(len(body), n * frames)
                        self.assertEqual(comments[-1].split(), ["//", "words:", str(n * frames)])
                ins, outs = set_frames(w.out(), packing)
                rank_words = [words_of(w.out(), names) for names in s["rank_vectors"]["ranks"]]
                reversed_words = words_of(w.out(), s["rank_vectors"]["reversed"])
                for f, fr in enumerate(ins):
                    after, _, spectrum = tiny_model.run(fr)
                    for r in range(ranks):
                        self.assertEqual(rank_words[r][n * f:n * f + n], after[r], "frame %d rank %d" % (f, r))
                    self.assertEqual(reversed_words[n * f:n * f + n], after[-1], "frame %d" % f)
                    self.assertEqual(outs[f], spectrum, "frame %d" % f)
                # The rank files are the RTL bench's dumps: the layout of output.hex.
                if packing == "re-im":
                    self.assertEqual(read_hex(w.out("rank0.hex"))[0][3], "// word: 34 bits = {re[16:0], im[16:0]} "
                                     "(packing re-im), two's complement, 9 hex digits, zero-padded")


class Configured(unittest.TestCase):
    """Sets of datapaths other than the default: each carries its own
    description (datapath.toml, summary.json's "datapath", the headers'
    VEC_DP_ group), is made again from its own files alone, and holds what its
    headers say, checked against a direct DFT of its input words."""

    CONFIGS = [
        ["--input-bits", "18", "--scaling", "block-float", "--rounding", "convergent", "--direction", "inverse",
         "--order", "digit-reversed"],
        ["--points", "64", "--phase-bits", "18", "--scaling", "2,1,1", "--overflow", "saturate", "--product",
         "4-multiply", "--rounding", "half-up"],
        ["--input-bits", "12", "--phase-bits", "12", "--scaling", "unscaled"],
    ]

    def strip_command(self, path):
        name = os.path.basename(path)
        if name == "summary.json":
            with open(path) as f:
                j = json.load(f)
            j.pop("command_line")
            j.pop("arguments")
            return j
        if name == "manifest.json":
            # Its digests follow the command lines of the files: the names it lists.
            with open(path) as f:
                return [e["name"] for e in json.load(f)["files"]]
        with open(path, "rb") as f:
            return [l for l in f.read().split(b"\n") if b"command" not in l]

    def assert_same_file(self, a, b):
        self.assertEqual(self.strip_command(a), self.strip_command(b), os.path.basename(a))

    def test_a_set_is_made_again_from_its_own_files(self):
        for config in self.CONFIGS:
            with self.subTest(config=config), workdir() as w:
                w.vectors("--stimulus", "mix", "--frames", "7", "--seed", "5", "--amplitude", "0.8", "--formats",
                          "hex,csv,jsonl,bin", "--ranks", "--packing", "im-re", *config)
                s = w.summary()
                with open(w.out("datapath.toml")) as f:
                    toml = f.read()
                self.assertEqual(s["datapath"]["toml"], toml)
                self.assertIn("datapath.toml", s["files"])
                with open(w.out("vectors.svh")) as f:
                    svh = f.read()
                self.assertIn('localparam VEC_DP_SCALING = "%s";' % (
                    s["datapath"]["scaling"] if isinstance(s["datapath"]["scaling"], str)
                    else ",".join(map(str, s["datapath"]["scaling"]))), svh)
                # Everything the second run needs comes from the first set.
                again = ["--config", os.path.join("out", "datapath.toml"), "--stimulus", s["stimulus"],
                         "--frames", str(s["frames"]), "--seed", str(s["seed"]), "--amplitude", repr(s["amplitude"]),
                         "--packing", s["packing"], "--formats", ",".join(s["formats"])]
                if "rank_vectors" in s:
                    again.append("--ranks")
                r = w.run("--out", "again", "--quiet", *again)
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertEqual(sorted(os.listdir(w.out())), sorted(os.listdir(os.path.join(w.path, "again"))))
                for name in os.listdir(w.out()):
                    self.assert_same_file(w.out(name), os.path.join(w.path, "again", name))

    # Options beside the datapath that change a set's files: the summary's
    # "remake" holds every one that was given, so the set is made again
    # from it and the set's datapath.toml alone.
    REMAKE_RUNS = [
        ["--stimulus", "random", "--frames", "5", "--seed", "77", "--amplitude", "0.3", "--input-width", "23",
         "--no-accuracy", "--formats", "hex,csv"],
        ["--input", "in.dat", "--ranks", "--fail-on-wrap", "--packing", "split", "--formats", "hex,jsonl,bin"],
        ["--stimulus", "tone", "--frames", "3", "--amplitude", "0.1234567", "--sweep", "--sweep-frames", "2",
         "--report", "out/page.html", "--report-frame", "1", "--trace"],
    ]

    def test_the_summary_names_every_option_that_remakes_the_set(self):
        for run, config in zip(self.REMAKE_RUNS, [self.CONFIGS[0], self.CONFIGS[1],
                                                  ["--product", "4-multiply", "--order", "digit-reversed"]]):
            with self.subTest(run=run, config=config), workdir() as w:
                w.file("in.dat", frames_file([[((k % 7) / 8, -(k % 5) / 8) for k in range(64)]] * 2))
                first = w.run("--out", "out", "--quiet", *run, *config)
                self.assertIn(first.returncode, (0, 3), first.stderr)
                remake = w.summary()["remake"]
                self.assertEqual(remake[:2], ["--config", "datapath.toml"])
                again = [os.path.join("out", remake[1]) if k == 1 else a for k, a in enumerate(remake)]
                again = [a.replace("out/", "again/") if a.endswith(".html") else a for a in again]
                r = w.run("--out", "again", "--quiet", *again)
                self.assertEqual(r.returncode, first.returncode, r.stderr)
                self.assertEqual(sorted(os.listdir(w.out())), sorted(os.listdir(os.path.join(w.path, "again"))))
                for name in os.listdir(w.out()):
                    if name.endswith(".html"):
                        continue  # the page shows the command line throughout
                    mine, theirs = self.strip_command(w.out(name)), self.strip_command(os.path.join(w.path, "again", name))
                    if name == "summary.json":
                        for j in (mine, theirs):
                            j.pop("remake")
                    self.assertEqual(mine, theirs, name)

    # The C interface's numbers of the modes, as its header defines them.
    C_MODES = {"scaling": ["halve", "schedule", "unscaled", "block-float"],
               "rounding": ["truncate", "half-up", "convergent"], "overflow": ["wrap", "saturate"],
               "product": ["3-multiply", "4-multiply"], "direction": ["forward", "inverse"],
               "order": ["natural", "digit-reversed"]}

    def test_the_model_of_the_described_datapath_gives_the_sets_words(self):
        # The datapath the set describes, set field by field in the C
        # interface's struct, run on the words of input.hex, gives the words
        # of output.hex and the exponents of exponents.hex.
        for config in self.CONFIGS + [["--points", "256", "--scaling", "block-float", "--overflow", "saturate",
                                       "--packing", "split"]]:
            with self.subTest(config=config), workdir() as w:
                w.vectors("--stimulus", "mix", "--frames", "12", "--formats", "hex", *config)
                s = w.summary()
                d = s["datapath"]
                fields = ["%s=%d" % (k, d[k]) for k in ["input_bits", "phase_bits", "adder_bits", "multiplier_bits"]]
                for k, names in self.C_MODES.items():
                    if k == "scaling" and not isinstance(d[k], str):
                        fields += ["scaling=1", "schedule=" + ",".join(map(str, d[k]))]
                    else:
                        fields.append("%s=%d" % (k, names.index(d[k])))
                ins, outs = set_frames(w.out(), s["packing"])
                text = "".join(" ".join("%d %d" % p for p in fr) + "\n" for fr in ins)
                r = subprocess.run([MODEL, str(s["n"]), *fields], input=text, capture_output=True, text=True,
                                   timeout=600)
                self.assertEqual(r.returncode, 0, r.stderr)
                lines = [[int(x) for x in l.split()] for l in r.stdout.splitlines()]
                self.assertEqual(len(lines), len(outs))
                for f, (v, got) in enumerate(zip(lines, outs)):
                    self.assertEqual(list(zip(v[0:-1:2], v[1:-1:2])), got, "frame %d" % f)
                if d["scaling"] == "block-float":
                    self.assertEqual([v[-1] for v in lines], read_hex(w.out("exponents.hex"))[1])

    def test_a_default_set_carries_no_description(self):
        # The default datapath's files are those of every earlier release; a
        # configuration file of the defaults makes the same set.
        with workdir() as w:
            w.file("n64.toml", "[datapath]\npoints = 64\n")
            w.vectors("--stimulus", "mix", "--frames", "3", "--points", "64")
            files = sorted(os.listdir(w.out()))
            self.assertNotIn("datapath.toml", files)
            self.assertNotIn("datapath", w.summary())
            with open(w.out("vectors.vh")) as f:
                self.assertNotIn("VEC_DP_", f.read())
            r = w.run("--out", "again", "--quiet", "--stimulus", "mix", "--frames", "3", "--config", "n64.toml")
            self.assertEqual(r.returncode, 0, r.stderr)
            for name in files:
                self.assert_same_file(w.out(name), os.path.join(w.path, "again", name))

    def test_options_over_the_file_and_faults_by_field(self):
        with workdir() as w:
            w.file("c.toml", "[datapath]\nrounding = \"convergent\"\ninput_bits = 20\n")
            w.vectors("--stimulus", "random", "--frames", "2", "--config", "c.toml", "--rounding", "half-up")
            d = w.summary()["datapath"]
            self.assertEqual((d["rounding"], d["input_bits"]), ("half-up", 20))
            self.assertEqual(w.summary()["input"]["part_bits"], 20)
            w.file("bad.toml", "[datapath]\npoints = 64\ninput_bits = 40\n")
            cases = [(["--config", "bad.toml"], ["bad.toml:3", "input_bits"]),
                     (["--points", "64", "--scaling", "2,2"], ["--scaling", "3"]),
                     (["--input-bits", "7"], ["--input-bits", "8"]),
                     (["--input-bits", "20", "--adder-bits", "18"], ["--adder-bits"]),
                     (["--input-bits", "32"], ["adder_bits", "fftm_transform64"]),
                     (["--input-bits", "20", "--input-width", "18"], ["--input-width 18", "20 bits"]),
                     (["--rounding", "floor"], ["--rounding"]),
                     (["--scaling", "unscaled", "--trace"], ["--trace"])]
            for args, words in cases:
                with self.subTest(args=args):
                    r = w.run("--out", "o", "--stimulus", "random", "--frames", "2", *args)
                    self.assertEqual(r.returncode, 2, r.stderr)
                    for word in words:
                        self.assertIn(word, r.stderr)
                    self.assertFalse(os.path.exists(os.path.join(w.path, "o")))

    def test_refusals_give_advice_that_works(self):
        # Each refusal names the register or value at fault and what to give
        # instead; given that, the same run is made.
        big = frames_file([[(1000.0, 0.0)] + [(0.0, 0.0)] * 15])
        cases = [
            # a value no input width holds: fewer input bits
            (["--input", "big.dat", "--input-bits", "24", "--input-width", "32"], 1,
             r"no input width holds it .*give --input-bits (\d+) or fewer", "--input-bits"),
            # a value a wider word holds: that width
            (["--input", "big.dat"], 1, r"--input-width (\d+) \(up to 32\)", "--input-width"),
            # W^0's real part is the 33-bit register of 32-bit phase factors;
            # the 4-multiply product has no pre-adders
            (["--stimulus", "dc", "--phase-bits", "32", "--product", "4-multiply"], 2,
             r"W\^0's real part, \+1.0, in 33 bits, and .*give phase_bits (\d+) or fewer",
             "--phase-bits"),
            (["--stimulus", "dc", "--phase-bits", "32"], 2, r"as they hold the pre-added factors .*phase_bits (\d+)",
             "--phase-bits"),
            (["--stimulus", "dc", "--points", "256", "--input-bits", "24", "--scaling", "unscaled"], 2,
             r"adders are 34 bits wide.*give input_bits (\d+) or fewer, or a scaling that shifts more",
             "--input-bits"),
            (["--stimulus", "dc", "--input-bits", "20", "--adder-bits", "40"], 2, r"give adder_bits (\d+) to 32",
             "--adder-bits"),
        ]
        with workdir() as w:
            w.file("big.dat", big)
            for args, status, advice, option in cases:
                with self.subTest(args=args):
                    r = w.run("--out", "o", "--quiet", *args)
                    self.assertEqual(r.returncode, status, r.stderr)
                    m = re.search(advice, r.stderr)
                    self.assertTrue(m, r.stderr)
                    self.assertNotIn("pre-adders", r.stderr)
                    # the option set to the advised value, or added
                    followed = list(args)
                    if option in followed:
                        followed[followed.index(option) + 1] = m.group(1)
                    else:
                        followed += [option, m.group(1)]
                    w.vectors(*followed)

    def test_figures_in_the_datapaths_own_units(self):
        # Eight more bits of samples and phase factors (and the registers
        # that follow) gain about 6 dB a bit: the figures are measured against
        # the transform as each datapath scales it, in LSB of its own output.
        def median(w, *config):
            w.vectors("--stimulus", "random", "--frames", "40", "--amplitude", "0.5", "--formats", "hex",
                      "--report", "r.html", *config)
            a = w.summary()["accuracy"]
            return next(k for k in a["kinds"] if k["kind"] == "all")["fixed"]["sqnr_db"]["median"], a
        def swept(w, *config):
            w.vectors("--stimulus", "random", "--frames", "2", "--formats", "hex", "--sweep", "--sweep-frames", "8",
                      *config)
            return {round(p["amplitude"], 2): p for p in w.summary()["accuracy"]["sweep"]["points"]}
        with workdir() as w:
            base, _ = median(w)
            plain = swept(w)
            # the amplitude sweep through the set's own datapath
            wide = swept(w, "--input-bits", "24", "--phase-bits", "24", "--direction", "inverse", "--order",
                         "digit-reversed")
            self.assertGreater(wide[0.5]["fixed_sqnr_db"]["median"], plain[0.5]["fixed_sqnr_db"]["median"] + 40)
            for config, gain in [(["--input-bits", "24", "--phase-bits", "24"], 40),
                                 (["--input-bits", "24", "--phase-bits", "24", "--scaling", "block-float",
                                   "--direction", "inverse", "--order", "digit-reversed"], 40)]:
                with self.subTest(config=config):
                    got, a = median(w, *config)
                    self.assertGreater(got, base + gain)
                    self.assertIn("Q", a["units"])
                    self.assertNotIn("Q2.15", a["units"])
                    with open(os.path.join(w.path, "r.html")) as f:
                        self.assertIn(a["units"], f.read())

    def test_trace_of_the_console_programs_widths(self):
        # The 4-multiply product keeps every width of the default: its trace
        # is in the same 16-bit forms, its phase factors the same, and its
        # butterflies' inputs after rank 0 those of its own rank words.
        with workdir() as w:
            w.vectors("--stimulus", "mix", "--frames", "2", "--trace", "--ranks", "--product", "4-multiply")
            r = w.run("--out", "default", "--quiet", "--stimulus", "mix", "--frames", "2", "--trace")
            self.assertEqual(r.returncode, 0, r.stderr)
            with open(w.out("phase.dat")) as a, open(os.path.join(w.path, "default", "phase.dat")) as b:
                self.assertEqual(a.read(), b.read())
            _, rank0 = read_hex(w.out("rank0.hex"))
            with open(w.out("trace.dat")) as f:
                trace = [int(l.split("\\")[0], 16) for l in f.read().split()]
            # 16 points: 4 butterflies a rank, 4 inputs each, two parts an input
            n, per_rank = 16, 2 * 16
            for frame in range(2):
                block = trace[frame * 2 * per_rank:(frame + 1) * 2 * per_rank]
                parts = sorted(zip(block[per_rank::2], block[per_rank + 1::2]))
                words = sorted(((v >> 17) & 0xffff, v & 0xffff) for v in rank0[frame * n:(frame + 1) * n])
                self.assertEqual(parts, words, "frame %d" % frame)

    def test_block_floating_point_inverse_against_a_direct_sum(self):
        # Block floating point, inverse, digit-reversed: bin k of frame f
        # (address digit_reverse(k)) times 2^e / 2^F is the inverse DFT of
        # the input words / 2^F, e the frame's exponent in exponents.hex and
        # in frames.jsonl, within the datapath's rounding: each of the two
        # ranks rounds its products and its shift by at most an LSB of the
        # output, and a rank's errors reach the output through at most one
        # butterfly that sums four of them, scaled by 4 / 2^shift <= 4.
        with workdir() as w:
            w.vectors("--stimulus", "mix", "--frames", "12", "--input-bits", "18", "--scaling", "block-float",
                      "--rounding", "convergent", "--direction", "inverse", "--order", "digit-reversed",
                      "--formats", "hex,jsonl")
            s = w.summary()
            self.assertEqual(s["output"]["part_bits"], 20)
            ins, outs = hex_parts(w.out("input.hex")), hex_parts(w.out("output.hex"))
            comments, exps = read_hex(w.out("exponents.hex"))
            self.assertEqual(exps, [r["exponent"] for r in w.records()])
            self.assertEqual(len(exps), 12)
            n = 16
            for f, e in enumerate(exps):
                x = ins[f * n:(f + 1) * n]
                for k in range(n):
                    want = sum(complex(*x[m]) * complex(math.cos(2 * math.pi * m * k / n),
                                                        math.sin(2 * math.pi * m * k / n)) for m in range(n))
                    got = complex(*outs[f * n + tiny_model.digit_reverse(k, n)]) * 2 ** e
                    self.assertLessEqual(abs(got - want), 2 * (1 + 4) * 2 ** e, "frame %d bin %d" % (f, k))


class Files(unittest.TestCase):
    """Headers, packings, the table and the summary, and the set as a whole."""

    def test_a_set_past_the_free_space_is_refused_with_what_fits(self):
        # FFT16_TEST_FREE_BYTES stands in for the disk's free space. The
        # estimate is checked against the bytes a set of the same run takes.
        def set_bytes(path):
            return sum(os.path.getsize(os.path.join(path, f)) for f in os.listdir(path))

        def free(n):
            return dict(os.environ, FFT16_TEST_FREE_BYTES=str(n))

        size = re.compile(r"about ([0-9.]+) (KB|MB|GB)")
        scale = {"KB": 1e3, "MB": 1e6, "GB": 1e9}
        cases = [
            ["--points", "64", "--stimulus", "random", "--frames", "3000"],
            ["--points", "256", "--stimulus", "mix", "--frames", "400", "--input-bits", "20", "--packing", "split",
             "--formats", "hex,csv,bin", "--ranks"],
            ["--stimulus", "tone", "--frames", "5000", "--formats", "jsonl,csv", "--no-accuracy"],
        ]
        with workdir() as w:
            for args in cases:
                with self.subTest(args=args):
                    r = w.run(*args, "--out", "small", "--quiet", env=free(1000))
                    self.assertEqual(r.returncode, 1, r.stderr)
                    self.assertIn("--force-size", r.stderr)
                    self.assertFalse(os.path.exists(os.path.join(w.path, "small")), "nothing is written")
                    m = size.search(r.stderr)
                    estimate = float(m.group(1)) * scale[m.group(2)]
                    w.vectors(*args)
                    actual = set_bytes(w.out())
                    # on the high side, not far
                    self.assertTrue(actual <= estimate <= 2 * actual, (estimate, actual))
                    # with room for the estimate it runs; and so it does past it when forced
                    self.assertEqual(w.run(*args, "--out", "roomy", "--quiet", env=free(int(estimate * 1.01))).returncode,
                                     0)
                    r = w.run(*args, "--out", "forced", "--quiet", "--force-size", env=free(1000))
                    self.assertEqual(r.returncode, 0, r.stderr)
            # What the refusal offers fits: a format alone, or fewer frames.
            args = ["--points", "64", "--stimulus", "random", "--frames", "3000"]
            r = w.run(*args, "--out", "s", "--quiet", env=free(5_000_000))
            self.assertEqual(r.returncode, 1, r.stderr)
            offered = re.findall(r"--formats (\w+) \(", r.stderr)
            self.assertIn("hex", offered)
            self.assertNotIn("csv", offered)
            for fmt in offered:
                self.assertEqual(w.run(*args, "--formats", fmt, "--out", "s", "--quiet", env=free(5_000_000)).returncode,
                                 0, fmt)
            most = re.search(r"at most (\d+) frames", r.stderr).group(1)
            self.assertEqual(w.run(*args[:-1], most, "--out", "s", "--quiet", env=free(5_000_000)).returncode, 0)
            r = w.run(*args, "--out", "s", "--quiet", env=dict(os.environ, FFT16_TEST_FREE_BYTES="lots"))
            self.assertEqual(r.returncode, 1)
            self.assertIn("FFT16_TEST_FREE_BYTES", r.stderr)

    def test_no_accuracy_leaves_the_vectors_as_they_are(self):
        with workdir() as w:
            args = ["--stimulus", "mix", "--frames", "12", "--seed", "4"]
            self.assertEqual(w.run(*args, "--out", "with").returncode, 0)
            r = w.run(*args, "--out", "without", "--no-accuracy")
            self.assertEqual(r.returncode, 0, r.stderr)
            for name in ["input.hex", "output.hex", "vectors.csv"]:
                a = open(os.path.join(w.path, "with", name)).read().split("\n")
                b = open(os.path.join(w.path, "without", name)).read().split("\n")
                # The command line in the headers differs; every vector line is the same.
                self.assertEqual([l for l in a if not l.startswith("//")], [l for l in b if not l.startswith("//")])
            with open(os.path.join(w.path, "without", "summary.json")) as f:
                s = json.load(f)
            self.assertNotIn("accuracy", s)
            self.assertTrue(all("accuracy" not in rec for rec in w.records("without")))
            self.assertEqual(len(w.records("without")), 12)

    def test_headers_say_what_the_files_hold(self):
        with workdir() as w:
            w.vectors("--stimulus", "impulse", "--frames", "3", "--amplitude", "0.5")
            version = w.run("--version").stdout.strip()  # the build's release number
            for name, words, width, fmt in [("input.hex", 32, "32 bits = {re[15:0], im[15:0]} (packing re-im)", "Q1.15"),
                                            ("output.hex", 34, "34 bits = {re[16:0], im[16:0]} (packing re-im)",
                                             "DFT / 16 in Q2.15 held in 17 bits")]:
                comments, body = read_hex(w.out(name))
                text = "\n".join(comments)
                self.assertIn("fft-vectors %s:" % version, text)
                self.assertIn("--stimulus impulse --frames 3 --amplitude 0.5", text)
                self.assertIn("N = 16", text)
                self.assertIn(width, text)
                self.assertIn(fmt, text)
                self.assertEqual(comments[-1].split(), ["//", "words:", "48"])
                self.assertEqual(len(body), 48)
                with open(w.out(name)) as f:
                    lines = [l.rstrip("\n") for l in f if not l.startswith("//")]
                self.assertEqual({len(l) for l in lines}, {(words + 3) // 4})
            s = w.summary()
            self.assertEqual((s["frames"], s["words"], s["packing"], s["stimulus"]), (3, 48, "re-im", "impulse"))
            self.assertEqual(s["arguments"][1:], ["--out", "out", "--quiet", "--stimulus", "impulse",
                                                  "--frames", "3", "--amplitude", "0.5"])
            self.assertEqual((s["input"]["part_bits"], s["output"]["part_bits"]), (16, 17))

    def test_packings_and_widths(self):
        # Frame 4 is an impulse of 0.5 at sample 4: bin 1 is -1024j, bin 2 is -1024.
        want_in, want_out = (16384, 0), [(1024, 0), (0, -1024), (-1024, 0), (0, 1024)]
        for args, im_first, in_bits, digits in [([], False, 16, (8, 9)), (["--packing", "im-re"], True, 16, (8, 9)),
                                                (["--input-width", "17"], False, 17, (9, 9))]:
            with self.subTest(args=args), workdir() as w:
                w.vectors("--stimulus", "impulse", "--frames", "5", "--amplitude", "0.5", *args)
                _, inw = read_hex(w.out("input.hex"))
                _, outw = read_hex(w.out("output.hex"))
                self.assertEqual(unpack(inw, in_bits, im_first)[64 + 4], want_in)
                self.assertEqual(unpack(outw, 17, im_first)[64:68], want_out)
                self.assertEqual(outw[65], (0x1fc00 << 17 if im_first else 0x1fc00), "-1024 in 17 bits")
        with workdir() as w:
            w.vectors("--stimulus", "impulse", "--frames", "5", "--amplitude", "0.5", "--packing", "split")
            self.assertEqual(sorted(os.listdir(w.out())), ["cos1615b.coe", "frames.jsonl", "input_im.hex",
                                                           "input_re.hex", "manifest.json", "output_im.hex",
                                                           "output_re.hex", "sin1615b.coe", "summary.json",
                                                           "vectors.csv", "vectors.svh", "vectors.vh"])
            re = [sext(v, 17) for v in read_hex(w.out("output_re.hex"))[1]]
            im = [sext(v, 17) for v in read_hex(w.out("output_im.hex"))[1]]
            self.assertEqual(list(zip(re, im))[64:68], want_out)
            self.assertEqual(read_hex(w.out("input_re.hex"))[1][68], 0x4000)

    def test_formats_a_user_picks(self):
        # The ROM files, the summary and the two headers come with every set.
        always = ["cos1615b.coe", "sin1615b.coe", "vectors.svh", "vectors.vh"]
        headers = always + ["summary.json"]
        for formats, files in [
                (None, ["input.hex", "output.hex", "vectors.csv", "frames.jsonl"]),
                ("hex", ["input.hex", "output.hex"]),
                ("bin", ["vectors.bin", "vectors.bin.json"]),
                ("jsonl,csv", ["vectors.csv", "frames.jsonl"]),
                ("bin,hex,jsonl,csv", ["input.hex", "output.hex", "vectors.csv", "frames.jsonl", "vectors.bin",
                                       "vectors.bin.json"])]:
            with self.subTest(formats=formats), workdir() as w:
                w.vectors("--stimulus", "mix", "--frames", "9", *(["--formats", formats] if formats else []))
                self.assertEqual(sorted(os.listdir(w.out())), sorted(files + headers + ["manifest.json"]))
                s = w.summary()
                self.assertEqual(s["files"], files + always + ["manifest.json"])
                self.assertNotIn("per_frame", s)
                if "frames.jsonl" in files:
                    records = w.records()
                    self.assertEqual([r["frame"] for r in records], list(range(9)))
                    self.assertEqual(sum(r["wrapped"] for r in records), s["wraps"]["frames_wrapped"])
                    self.assertTrue(all(set(r["accuracy"]) == {"fixed", "float"} for r in records))

    def test_binary_words_are_the_hex_words(self):
        with workdir() as w:
            w.vectors("--stimulus", "mix", "--frames", "20", "--formats", "hex,bin")
            with open(w.out("vectors.bin.json")) as f:
                side = json.load(f)
            self.assertEqual((side["byte_order"], side["n"], side["frames"], side["shape"], side["record_bytes"]),
                             ("little-endian", 16, 20, [20, 2, 16, 2], 256))
            self.assertEqual(side["input"]["part_bits"], w.summary()["input"]["part_bits"])
            with open(w.out("vectors.bin"), "rb") as f:
                data = f.read()
            self.assertEqual(len(data), 20 * 256)
            words = struct.unpack("<%di" % (len(data) // 4), data)
            ins, outs = set_frames(w.out())
            for k in range(20):
                record = words[64 * k:64 * k + 64]
                self.assertEqual(list(zip(record[0:32:2], record[1:32:2])), ins[k], "frame %d input" % k)
                self.assertEqual(list(zip(record[32:64:2], record[33:64:2])), outs[k], "frame %d output" % k)

    def test_parts_beyond_the_input_width(self):
        # 1.5 is 49152 in Q1.15, which 16-bit words cannot hold: the run
        # stops and says where and how to fix it; 17-bit words keep it.
        fr = [(0.0, 0.0)] * 3 + [(1.5, -1.25)] + [(0.0, 0.0)] * 12
        text = frames_file([[(0.0, 0.0)] * 16]) + "\n".join("%r %r" % p for p in fr) + "\n"
        with workdir() as w:
            w.file("f.dat", text)
            r = w.run("--input", "f.dat", "--out", "out")
            self.assertEqual(r.returncode, 1, r.stderr)
            for words in ["f.dat, line 5: frame 1, sample 3, real part: 1.5 is 49152 in Q1.15",
                          "needs 17-bit input words", "16 bits", "divided by 32768", "--input-width 17"]:
                self.assertIn(words, r.stderr)
            self.assertFalse(os.path.exists(w.out()))
            w.vectors("--input", "f.dat", "--input-width", "17")
            self.assertEqual(read_hex(w.out("input.hex"))[1][16 + 3], (49152 << 17) | (0x20000 - 40960))
            s = w.summary()["input"]
            self.assertEqual((s["part_bits"], s["widened"], s["parts_cut"]), (17, False, 0))

    def test_stimuli_widen_their_words_and_say_so(self):
        # overflow reaches 2 - 2^-15 (65535): 17 bits; at amplitude 16, 16 times
        # that (2^20 - 16): 21 bits. An impulse of 2 is 65536: 18 bits. mix
        # holds overflow frames from frame 5 on.
        for args, bits, widened in [(["--stimulus", "random"], 16, False),
                                    (["--stimulus", "overflow"], 17, True),
                                    (["--stimulus", "mix", "--frames", "5"], 16, False),
                                    (["--stimulus", "mix", "--frames", "6"], 17, True),
                                    (["--stimulus", "overflow", "--amplitude", "16", "--frames", "3"], 21, True),
                                    (["--stimulus", "impulse", "--amplitude", "2", "--frames", "3"], 18, True)]:
            with self.subTest(args=args), workdir() as w:
                r = w.vectors(*args)
                s = w.summary()["input"]
                self.assertEqual((s["part_bits"], s["widened"]), (bits, widened))
                comments, _ = read_hex(w.out("input.hex"))
                self.assertEqual(any(c.startswith("// width: widened from 16 bits") for c in comments), widened)
                self.assertEqual("widened" in r.stderr, widened, r.stderr)
        with workdir() as w:
            # A width that is asked for is kept, and a value it cannot hold stops the run.
            r = w.run("--stimulus", "mix", "--frames", "12", "--input-width", "16", "--out", "out")
            self.assertEqual(r.returncode, 1)
            self.assertIn("frame 5 (overflow), sample 0, real part:", r.stderr)
            self.assertIn("--input-width 17", r.stderr)

    def test_float_image_is_the_dft(self):
        with workdir() as w:
            w.vectors("--stimulus", "mix", "--frames", "12", "--amplitude", "0.5")
            rows = read_csv(w.out("vectors.csv"))
        for k in range(12):
            fr = rows[16 * k:16 * k + 16]
            x = [complex(float(r["in_re"]), float(r["in_im"])) for r in fr]
            for b, r in enumerate(fr):
                want = sum(x[n] * complex(math.cos(2 * math.pi * b * n / 16), -math.sin(2 * math.pi * b * n / 16))
                           for n in range(16)) / 16
                got = complex(float(r["out_re"]), float(r["out_im"]))
                self.assertLess(abs(got - want), 1e-5, "frame %d bin %d" % (k, b))
                self.assertEqual((int(r["frame"]), int(r["bin"])), (k, b))

    def test_bad_data_names_frame_sample_and_part_and_leaves_nothing(self):
        good = frames_file([[(0.25, 0.0)] * 16])
        cases = [
            ("not a multiple of 32", good * 2 + "0.5 0.5 0.5\n", "frame 2, sample 1, imaginary part: missing"),
            ("not a number", good * 3 + "0.1 0.2 0.3 0.4 0.5 x\n", 'frame 3, sample 2, imaginary part: "x"'),
            ("out of range", good + "1 2 3 4 5 6 7 70000\n", 'frame 1, sample 3, imaginary part: "70000"'),
            ("empty", "\n", "holds no numbers"),
        ]
        for what, text, message in cases:
            with self.subTest(what), workdir() as w:
                os.mkdir(w.out())
                w.file("out/summary.json", "an earlier set\n")
                w.file("bad.dat", text)
                r = w.run("--input", "bad.dat", "--out", "out")
                self.assertEqual(r.returncode, 1, r.stderr)
                self.assertIn(message, r.stderr)
                self.assertEqual(os.listdir(w.out()), ["summary.json"])
                with open(w.out("summary.json")) as f:
                    self.assertEqual(f.read(), "an earlier set\n")

    def test_output_directory_that_cannot_be_made(self):
        with workdir() as w:
            w.file("taken", "a file\n")
            for out in ["taken", "taken/sub"]:
                r = w.run("--stimulus", "random", "--out", out)
                self.assertEqual(r.returncode, 1, r.stderr)
                self.assertIn(out, r.stderr)
            with open(os.path.join(w.path, "taken")) as f:
                self.assertEqual(f.read(), "a file\n")

    def test_usage_errors_exit_2(self):
        cases = [[], ["--out", "o"], ["--stimulus", "random"], ["--stimulus", "noise", "--out", "o"],
                 ["--stimulus", "random", "--input", "f.dat", "--out", "o"],
                 ["--input", "f.dat", "--seed", "3", "--out", "o"],
                 ["--stimulus", "random", "--frames", "0", "--out", "o"],
                 ["--stimulus", "random", "--packing", "both", "--out", "o"],
                 ["--stimulus", "random", "--input-width", "15", "--out", "o"],
                 ["--stimulus", "random", "--input-width", "33", "--out", "o"],
                 ["--stimulus", "random", "--formats", "xml", "--out", "o"],
                 ["--stimulus", "random", "--formats", "", "--out", "o"],
                 ["--stimulus", "random", "--formats", "hex,,csv", "--out", "o"],
                 ["--stimulus", "random", "--amplitude", "20", "--out", "o"],
                 ["--stimulus", "random", "--no-accuracy", "--report", "r.svg", "--out", "o"],
                 ["--stimulus", "random", "--no-accuracy", "--sweep", "--out", "o"],
                 ["--input", "missing.dat", "--out", "o"],
                 ["--stimulus", "random", "--points", "32", "--out", "o"],
                 ["--stimulus", "random", "--points", "8192", "--out", "o"],
                 ["--stimulus", "random", "--points", "4", "--out", "o"],
                 ["--stimulus", "random", "--points", "0", "--out", "o"],
                 ["--stimulus", "random", "--points", "64.0", "--out", "o"]]
        for args in cases:
            with self.subTest(args=args), workdir() as w:
                w.file("f.dat", "0 " * 32)
                r = w.run(*args)
                self.assertEqual(r.returncode, 2, r.stderr)
                self.assertTrue(r.stderr.strip())
                self.assertFalse(os.path.exists(os.path.join(w.path, "o")))
        with workdir() as w:
            r = w.run("--help")
            self.assertEqual(r.returncode, 0)
            for word in ["--input", "--stimulus", "--frames", "--seed", "--amplitude", "--out", "--packing",
                         "--fail-on-wrap", "--quiet", "--points", "--trace", "--ranks"]:
                self.assertIn(word, r.stdout)
            r = w.run("--stimulus", "random", "--points", "48", "--out", "o")
            self.assertIn("N is a power of 4 from 16 to 4096", r.stderr)

    def test_an_earlier_set_of_another_n_is_replaced_whole(self):
        # The earlier set's ROM, trace and rank files are its own, as its
        # summary lists them: the next set replaces them all.
        with workdir() as w:
            w.vectors("--points", "256", "--stimulus", "dc", "--frames", "2", "--ranks", "--trace")
            self.assertIn("rank3.hex", os.listdir(w.out()))
            w.vectors("--points", "64", "--stimulus", "dc", "--frames", "2", "--formats", "hex")
            self.assertEqual(sorted(os.listdir(w.out())), ["cos6415b.coe", "input.hex", "manifest.json", "output.hex",
                                                           "sin6415b.coe", "summary.json", "vectors.svh", "vectors.vh"])

    def test_the_earlier_name_is_the_same_program(self):
        # fft16-vectors beside fft-vectors: the same files but for the
        # command line they record, the same help, and N = 16 by default.
        alias = os.path.join(os.path.dirname(VECTORS), "fft16-vectors")
        self.assertTrue(os.path.islink(alias), alias)
        args = ["--stimulus", "mix", "--frames", "5", "--formats", "hex,csv,jsonl,bin", "--trace", "--ranks",
                "--quiet"]
        with workdir() as w:
            for program, out in [(VECTORS, "new"), (alias, "old")]:
                r = subprocess.run([program, *args, "--out", out], cwd=w.path, capture_output=True, text=True,
                                   timeout=120)
                self.assertEqual((r.returncode, r.stderr), (0, ""))
            names = sorted(os.listdir(os.path.join(w.path, "new")))
            self.assertEqual(names, sorted(os.listdir(os.path.join(w.path, "old"))))
            for name in names:
                a, b = (read_bytes(os.path.join(w.path, d, name)) for d in ("new", "old"))
                if name == "summary.json":
                    a, b = (json.loads(x) for x in (a, b))
                    for x in (a, b):
                        del x["command_line"], x["arguments"]
                elif name == "manifest.json":  # its digests follow the command lines: the names it lists
                    a, b = ([e["name"] for e in json.loads(x)["files"]] for x in (a, b))
                else:
                    a, b = ([l for l in x.split(b"\n") if b"--stimulus mix" not in l] for x in (a, b))
                self.assertEqual(a, b, name)
            self.assertEqual(json.loads(read_bytes(os.path.join(w.path, "old", "summary.json")))["n"], 16)
        for flag in ["--help", "--version"]:
            self.assertEqual(subprocess.run([alias, flag], capture_output=True, text=True).stdout,
                             subprocess.run([VECTORS, flag], capture_output=True, text=True).stdout)

    def test_interrupted_run_leaves_no_files(self):
        with workdir() as w:
            p = subprocess.Popen([VECTORS, "--stimulus", "random", "--frames", "100000000", "--force-size", "--out", "out"],
                                 cwd=w.path, stderr=subprocess.PIPE, stdin=subprocess.DEVNULL)
            # The set is written into a directory of its own beside out until it is complete.
            deadline = time.time() + 30
            while time.time() < deadline and not any(n.startswith(".out.new-") for n in os.listdir(w.path)):
                time.sleep(0.05)
            time.sleep(0.3)
            p.send_signal(signal.SIGINT)
            _, err = p.communicate(timeout=60)
            self.assertEqual(p.returncode, 128 + signal.SIGINT, err)
            self.assertIn(b"interrupted", err)
            self.assertEqual(os.listdir(w.path), [])

    def test_progress_only_on_a_terminal(self):
        # One thread: the bar waits half a second before it draws, and on
        # every core an idle machine makes these frames in less.
        args = ["--stimulus", "random", "--frames", "300000", "--threads", "1", "--out", "out"]
        with workdir() as w:
            master, slave = pty.openpty()
            p = subprocess.Popen([VECTORS, *args], cwd=w.path, stderr=slave, stdin=subprocess.DEVNULL)
            os.close(slave)
            seen = b""
            while True:
                try:
                    chunk = os.read(master, 4096)
                except OSError:
                    break
                if not chunk:
                    break
                seen += chunk
            p.wait(timeout=600)
            os.close(master)
            self.assertEqual(p.returncode, 0)
            self.assertIn(b"300000 frames", seen)
            self.assertIn(b"%", seen)
            # the bar gives way to the end line, the last thing on the terminal
            last = seen.rsplit(b"\r\x1b[K", 1)[-1]
            self.assertTrue(last.startswith(b"fft-vectors: 300000 frames, ") and last.endswith(b"\n"), last)
            self.assertEqual(last.count(b"\n"), 1)
            # standard error a pipe: no bar, the end line alone; --quiet: nothing
            r = w.run(*args)
            self.assertEqual(r.returncode, 0)
            self.assertRegex(r.stderr, r"^fft-vectors: 300000 frames, [0-9.]+ MB written to out; \d+ frames wrapped; "
                                       r"SQNR [0-9.]+ dB over the \d+ frames that did not wrap, against the DFT of "
                                       r"the quantised input[^\n]*\n$")
            r = w.run(*args, "--quiet")
            self.assertEqual((r.returncode, r.stderr), (0, ""))


class Threads(unittest.TestCase):
    """The frames run on every core, and the set is the same file for file,
    byte for byte, as one thread makes it: every format, the files from
    inside the transform, the accuracy figures, the report page; frames from
    a stimulus and from a file, at several N."""

    def sets_of(self, w, args, threads):
        files = {}
        for t in threads:
            # The same --out each time: the set records its command line.
            shutil.rmtree(w.out(), ignore_errors=True)
            r = w.run("--out", "out", "--quiet", "--threads", str(t), *args)
            self.assertEqual(r.returncode, 0, r.stderr)
            files[t] = {n: read_bytes(w.out(n)) for n in sorted(os.listdir(w.out()))}
        return files

    def assert_same(self, files):
        one = files[1]
        self.assertGreater(len(one), 5)
        for t, other in files.items():
            self.assertEqual(sorted(other), sorted(one), "threads %s" % t)
            for name in one:
                self.assertEqual(other[name], one[name], "%s differs with %s threads" % (name, t))

    def test_every_file_the_same_for_any_number_of_threads(self):
        cases = [
            ["--stimulus", "random", "--frames", "20000", "--formats", "hex,csv,jsonl,bin", "--report", "page.html"],
            ["--stimulus", "overflow", "--frames", "3001", "--points", "256", "--formats", "hex,jsonl", "--trace",
             "--ranks"],
            ["--stimulus", "corners", "--frames", "777", "--points", "64", "--no-accuracy", "--formats", "csv,bin"],
            # Every kind in frames.jsonl, the exponents of block floating
            # point, the split files; several blocks and a part block.
            ["--stimulus", "mix", "--frames", "2500", "--points", "64", "--scaling", "block-float", "--packing",
             "split", "--formats", "hex,csv,jsonl,bin", "--ranks", "--report", "page.svg"],
            # Frames that wrap among those of the lanes, without the files
            # from inside the transform.
            ["--stimulus", "mix", "--frames", "5000", "--formats", "hex,csv,jsonl,bin"],
            # Few frames a chunk; bins in digit-reversed order.
            ["--stimulus", "tone", "--frames", "150", "--points", "1024", "--order", "digit-reversed",
             "--formats", "hex,csv,jsonl,bin", "--report", "page.html"],
        ]
        with workdir() as w:
            for args in cases:
                with self.subTest(args=" ".join(args)):
                    self.assert_same(self.sets_of(w, args, [1, 0, 3]))

    def test_frames_from_a_file(self):
        with workdir() as w:
            g = splitmix(7)
            frames = [[(g.unit() / 2, g.unit() / 2) for _ in range(64)] for _ in range(300)]
            w.file("in.txt", frames_file(frames))
            self.assert_same(self.sets_of(w, ["--input", "in.txt", "--points", "64"], [1, 0]))


if __name__ == "__main__":
    VECTORS, FFT16, MODEL = sys.argv[1], sys.argv[2], sys.argv[3]
    unittest.main(argv=[sys.argv[0]] + sys.argv[4:], verbosity=1)
