#!/usr/bin/env python3
"""End-to-end tests of fft16-vectors, the batch vector tool.

Every run happens in a fresh temporary directory. Expected values come from
elsewhere: the console program fft16 run on the same frame, a simulator that
loads the hex files, an impulse's spectrum in closed form, wraps worked out by
hand for one frame, a direct DFT, and the stimulus generator written again
here from its definition.

Usage: vectors_e2e.py FFT16_VECTORS FFT16 [unittest arguments...]
"""

import csv
import json
import math
import os
import pty
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import unittest

VECTORS = ""
FFT16 = ""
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

    def frames(self, *args):
        with workdir() as w:
            w.vectors(*args)
            rows = read_csv(w.out("vectors.csv"))
        return [[(f32(float(r["in_re"])), f32(float(r["in_im"]))) for r in rows[16 * k:16 * k + 16]]
                for k in range(len(rows) // 16)]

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
            self.assertEqual([f["stimulus"] for f in s["per_frame"]], (KINDS * 3)[:14])
            self.assertEqual(s["frames_of_kind"], {"random": 3, "impulse": 3, "tone": 2, "dc": 2,
                                                   "corners": 2, "overflow": 2})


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
        ins, outs = unpack(inw, 16), unpack(outw, 17)
        for k in sample:
            fr = rows[16 * k:16 * k + 16]
            spectrum, quantised = self.fft16(texts[k] if texts else frame_text(fr))
            where = "frame %d" % k
            self.assertEqual(outs[16 * k:16 * k + 16], spectrum, where)
            self.assertEqual([(int(r["out_rx"]), int(r["out_ix"])) for r in fr], spectrum, where)
            self.assertEqual([(int(r["in_rx"]), int(r["in_ix"])) for r in fr], quantised, where)
            self.assertEqual(ins[16 * k:16 * k + 16], [(sext(a & 0xffff, 16), sext(b & 0xffff, 16))
                                                       for a, b in quantised], where)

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
            w.vectors("--input", "frames.dat")
            self.check_batch(w, range(5), [frames_file([fr]) for fr in frames])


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
                self.assertFalse(any(f["wrapped"] for f in s["per_frame"]))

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
            wrapped, clean = s["per_frame"]
            self.assertEqual((wrapped["adder_wraps"], wrapped["multiplier_wraps"]), (0, 1))
            self.assertEqual((wrapped["adder_butterflies"], wrapped["multiplier_butterflies"]), ([], [2]))
            self.assertFalse(clean["wrapped"])
            self.assertEqual([(b["butterfly"], b["rank"]) for b in s["wraps"]["by_butterfly"]
                              if b["multiplier_frames"]], [(2, 0)])
            self.assertEqual(s["wraps"]["frames_wrapped"], 1)

    def test_fail_on_wrap(self):
        with workdir() as w:
            r = w.run("--stimulus", "overflow", "--frames", "3", "--out", "out", "--fail-on-wrap")
            self.assertEqual(r.returncode, 3)
            self.assertIn("3 of 3 frames wrapped", r.stderr)
            self.assertTrue(w.summary()["wraps"]["fail_on_wrap"])
            r = w.run("--stimulus", "random", "--frames", "3", "--amplitude", "0.25", "--out", "out2",
                      "--fail-on-wrap")
            self.assertEqual(r.returncode, 0, r.stderr)


class Files(unittest.TestCase):
    """Headers, packings, the table and the summary, and the set as a whole."""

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
            self.assertTrue(all("accuracy" not in rec for rec in s["per_frame"]))
            self.assertEqual(len(s["per_frame"]), 12)

    def test_headers_say_what_the_files_hold(self):
        with workdir() as w:
            w.vectors("--stimulus", "impulse", "--frames", "3", "--amplitude", "0.5")
            version = w.run("--version").stdout.strip()  # the build's release number
            for name, words, width, fmt in [("input.hex", 32, "32 bits = {re[15:0], im[15:0]} (packing re-im)", "Q1.15"),
                                            ("output.hex", 34, "34 bits = {re[16:0], im[16:0]} (packing re-im)",
                                             "DFT / 16 in Q2.15 held in 17 bits")]:
                comments, body = read_hex(w.out(name))
                text = "\n".join(comments)
                self.assertIn("fft16-vectors %s:" % version, text)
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
            self.assertEqual(sorted(os.listdir(w.out())), ["input_im.hex", "input_re.hex", "output_im.hex",
                                                           "output_re.hex", "summary.json", "vectors.csv"])
            re = [sext(v, 17) for v in read_hex(w.out("output_re.hex"))[1]]
            im = [sext(v, 17) for v in read_hex(w.out("output_im.hex"))[1]]
            self.assertEqual(list(zip(re, im))[64:68], want_out)
            self.assertEqual(read_hex(w.out("input_re.hex"))[1][68], 0x4000)

    def test_parts_beyond_the_input_width(self):
        # 1.5 is 49152: cut to 16 bits it reads -16384; 17-bit words keep it.
        fr = [(1.5, -1.25)] + [(0.0, 0.0)] * 15
        for width, word, cut in [("16", 0xc000_6000, 2), ("17", (49152 << 17) | (0x20000 - 40960), 0)]:
            with self.subTest(width=width), workdir() as w:
                w.file("f.dat", frames_file([fr]))
                w.vectors("--input", "f.dat", "--input-width", width)
                self.assertEqual(read_hex(w.out("input.hex"))[1][0], word)
                self.assertEqual(w.summary()["input"]["parts_cut"], cut)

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
                 ["--stimulus", "random", "--input-width", "18", "--out", "o"],
                 ["--stimulus", "random", "--amplitude", "20", "--out", "o"],
                 ["--stimulus", "random", "--no-accuracy", "--report", "r.svg", "--out", "o"],
                 ["--stimulus", "random", "--no-accuracy", "--sweep", "--out", "o"],
                 ["--input", "missing.dat", "--out", "o"]]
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
                         "--fail-on-wrap", "--quiet"]:
                self.assertIn(word, r.stdout)

    def test_interrupted_run_leaves_no_files(self):
        with workdir() as w:
            p = subprocess.Popen([VECTORS, "--stimulus", "random", "--frames", "100000000", "--out", "out"],
                                 cwd=w.path, stderr=subprocess.PIPE, stdin=subprocess.DEVNULL)
            deadline = time.time() + 30
            while time.time() < deadline and not (os.path.isdir(w.out()) and os.listdir(w.out())):
                time.sleep(0.05)
            time.sleep(0.3)
            p.send_signal(signal.SIGINT)
            _, err = p.communicate(timeout=60)
            self.assertEqual(p.returncode, 128 + signal.SIGINT, err)
            self.assertIn(b"interrupted", err)
            self.assertEqual(os.listdir(w.out()), [])

    def test_progress_only_on_a_terminal(self):
        args = ["--stimulus", "random", "--frames", "300000", "--out", "out"]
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
            for extra in [[], ["--quiet"]]:
                r = w.run(*args, *extra)  # standard error is a pipe here
                self.assertEqual((r.returncode, r.stderr), (0, ""))


if __name__ == "__main__":
    VECTORS, FFT16 = sys.argv[1], sys.argv[2]
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:], verbosity=1)
