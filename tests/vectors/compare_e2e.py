#!/usr/bin/env python3
"""End-to-end tests of fft-compare, the comparison of RTL dumps with a set.

The faults are made on the dump side, from the set's own words, by
transformations of this file: one bit flipped, a halving left out in one
rank (the ranks from there on computed again by the tiny model of
tests/vectors/tiny_model.py, written apart from the C++ model), two output
bins exchanged, words dropped, added or garbled. Where each fault must show
is worked out here from the words themselves, and the report must name
exactly that frame, rank, position or bin.

usage: compare_e2e.py FFT_VECTORS FFT_COMPARE GROUP
  GROUP: Faults, Dumps, Lengths, Layouts, Simulators
"""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

import tiny_model
from needed_tools import tool

VECTORS = COMPARE = ""
HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, "..", "..")


def sext(v, bits):
    return v - (1 << bits) if v & (1 << (bits - 1)) else v


def word(re_, im, bits=17, packing="re-im"):
    mask = (1 << bits) - 1
    hi, lo = (re_, im) if packing == "re-im" else (im, re_)
    return ((hi & mask) << bits) | (lo & mask)


def shown(re_, im, bits=17, packing="re-im", fraction=15):
    """A word as fft-compare writes it: hex, the parts, the parts over 2^fraction."""
    digits = (2 * bits + 3) // 4
    return "%0*x = (%d, %d) = (%s, %s)" % (digits, word(re_, im, bits, packing), re_, im,
                                           "%.6g" % (re_ / 2 ** fraction), "%.6g" % (im / 2 ** fraction))


class Set:
    """A set of fft-vectors in a temporary directory, its words read back."""

    def __init__(self, tmp, *args, name="set"):
        self.dir = os.path.join(tmp, name)
        r = subprocess.run([VECTORS, "--out", self.dir, "--quiet", "--no-accuracy", *args], capture_output=True,
                           text=True, timeout=600)
        if r.returncode != 0:
            raise AssertionError("fft-vectors %s: %s" % (args, r.stderr))
        with open(os.path.join(self.dir, "summary.json")) as f:
            self.summary = json.load(f)
        self.n = self.summary["n"]
        self.frames = self.summary["frames"]
        self.packing = self.summary["packing"]

    def words(self, name, bits=17):
        """(re, im) of a packed hex file of the set."""
        out = []
        with open(os.path.join(self.dir, name)) as f:
            for line in f:
                if line.startswith("//"):
                    continue
                w = int(line, 16)
                hi, lo = sext(w >> bits, bits), sext(w & ((1 << bits) - 1), bits)
                out.append((hi, lo) if self.packing != "im-re" else (lo, hi))
        return out

    def frames_of(self, words):
        return [words[k:k + self.n] for k in range(0, len(words), self.n)]


def write_dump(path, words, bits=17, packing="re-im", header=True):
    """Words as a simulator's $writememh writes them: an address comment every 16 words."""
    with open(path, "w") as f:
        for k, (re_, im) in enumerate(words):
            if header and k % 16 == 0:
                f.write("// 0x%08x\n" % k)
            if packing == "split":
                f.write("%0*x\n" % ((bits + 3) // 4, re_ & ((1 << bits) - 1)))
            else:
                f.write("%0*x\n" % ((2 * bits + 3) // 4, word(re_, im, bits, packing)))


def compare(*args):
    return subprocess.run([COMPARE, *args], capture_output=True, text=True, timeout=600)


def first_line(report, prefix):
    return next((l for l in report.splitlines() if l.startswith(prefix)), None)


class workdir:
    def __enter__(self):
        self.tmp = tempfile.mkdtemp(prefix="fft-compare-")
        return self.tmp

    def __exit__(self, *exc):
        shutil.rmtree(self.tmp)


class Faults(unittest.TestCase):
    """The three injected faults, each named where it is."""

    def test_one_flipped_bit(self):
        # (N, frame, bin, part, bit): the word and its bit are named, and nothing else differs.
        for n, frame, k, part, bit in [(16, 0, 0, "re", 0), (16, 7, 13, "im", 16), (64, 3, 41, "re", 16),
                                       (256, 2, 255, "im", 5)]:
            with self.subTest(n=n, frame=frame, bin=k, part=part, bit=bit), workdir() as tmp:
                s = Set(tmp, "--points", str(n), "--stimulus", "mix", "--frames", "8")
                words = s.words("output.hex")
                i = n * frame + k
                re_, im = words[i]
                if part == "re":
                    bad = (sext((re_ & 0x1ffff) ^ (1 << bit), 17), im)
                else:
                    bad = (re_, sext((im & 0x1ffff) ^ (1 << bit), 17))
                faulty = list(words)
                faulty[i] = bad
                write_dump(os.path.join(tmp, "dump.hex"), faulty)
                r = compare(s.dir, os.path.join(tmp, "dump.hex"))
                self.assertEqual(r.returncode, 1, r.stdout + r.stderr)
                self.assertIn("MISMATCH first at frame %d bin %d: dump %s, expected %s (" %
                              (frame, k, shown(*bad), shown(re_, im)), r.stdout)
                self.assertIn("output: MISMATCH: 1 of %d bins differ, in 1 of 8 frames; first at frame %d bin %d" %
                              (8 * n, frame, k), r.stdout)
                self.assertIn("one bit differs: bit %d of the %s part, bit %d of the word" %
                              (bit, "real" if part == "re" else "imaginary", bit + (17 if part == "re" else 0)),
                              r.stdout)

    def test_a_halving_left_out_in_one_rank(self):
        for n, frames in [(16, 12), (64, 8), (256, 4)]:
            with workdir() as tmp:
                s = Set(tmp, "--points", str(n), "--stimulus", "mix", "--frames", str(frames), "--ranks",
                        "--input-width", "17", "--seed", "4")
                ranks = s.summary["ranks"]
                inputs = s.frames_of(s.words("input.hex", bits=17))
                expected_ranks = [s.frames_of(s.words("rank%d.hex" % r)) for r in range(ranks)]
                expected_out = s.frames_of(s.words("output.hex"))
                for r in range(ranks):
                    with self.subTest(n=n, rank=r):
                        faulty = [tiny_model.run(fr, skip_halving=r) for fr in inputs]
                        for q in range(ranks):
                            write_dump(os.path.join(tmp, "rank%d.hex" % q), [w for f in faulty for w in f[0][q]])
                        write_dump(os.path.join(tmp, "dump.hex"), [w for f in faulty for w in f[2]])
                        # Where it must show: the first frame whose words differ, at rank r.
                        first = next((f, p) for f in range(frames) for p in range(n)
                                     if faulty[f][0][r][p] != expected_ranks[r][f][p])
                        self.assertTrue(all(faulty[f][0][q] == expected_ranks[q][f]
                                            for f in range(frames) for q in range(r)))
                        res = compare(s.dir, os.path.join(tmp, "dump.hex"), "--ranks", os.path.join(tmp, "rank"))
                        self.assertEqual(res.returncode, 1, res.stdout + res.stderr)
                        self.assertIn("MISMATCH first at frame %d rank %d position %d: dump %s, expected %s" %
                                      (first[0], r, first[1], shown(*faulty[first[0]][0][r][first[1]]),
                                       shown(*expected_ranks[r][first[0]][first[1]])), res.stdout)
                        for q in range(r):
                            self.assertIn("rank %d: match, %d frames" % (q, frames), res.stdout)
                        differing = sum(a != b for f in range(frames)
                                        for a, b in zip(faulty[f][0][r], expected_ranks[r][f]))
                        frames_differing = sum(faulty[f][0][r] != expected_ranks[r][f] for f in range(frames))
                        self.assertIn("rank %d: MISMATCH: %d of %d words differ, in %d of %d frames" %
                                      (r, differing, n * frames, frames_differing, frames), res.stdout)
                        # The output dump alone: the first differing bin.
                        first_out = next((f, k) for f in range(frames) for k in range(n)
                                         if faulty[f][2][k] != expected_out[f][k])
                        res = compare(s.dir, os.path.join(tmp, "dump.hex"))
                        self.assertEqual(res.returncode, 1, res.stdout + res.stderr)
                        self.assertIn("MISMATCH first at frame %d bin %d: dump %s, expected %s" %
                                      (first_out[0], first_out[1], shown(*faulty[first_out[0]][2][first_out[1]]),
                                       shown(*expected_out[first_out[0]][first_out[1]])), res.stdout)
                        self.assertNotIn("rank", first_line(res.stdout, "MISMATCH first"))

    def test_a_halving_left_out_says_so(self):
        # Where nothing wraps, the words from the faulty rank on are about
        # twice the expected ones, and the report says which rank halves too little.
        with workdir() as tmp:
            s = Set(tmp, "--points", "64", "--stimulus", "random", "--amplitude", "0.2", "--frames", "3", "--ranks")
            inputs = s.frames_of(s.words("input.hex", bits=16))
            for r in range(3):
                with self.subTest(rank=r):
                    faulty = [tiny_model.run(fr, skip_halving=r) for fr in inputs]
                    for q in range(3):
                        write_dump(os.path.join(tmp, "rank%d.hex" % q), [w for f in faulty for w in f[0][q]])
                    write_dump(os.path.join(tmp, "dump.hex"), [w for f in faulty for w in f[2]])
                    res = compare(s.dir, os.path.join(tmp, "dump.hex"), "--ranks", os.path.join(tmp, "rank"))
                    self.assertIn("about twice the expected one: a halving left out in rank %d?" % r, res.stdout)
                    res = compare(s.dir, os.path.join(tmp, "dump.hex"))
                    self.assertIn("about twice the expected one: a halving left out?", res.stdout)

    def test_the_tiny_model_is_the_sets_datapath(self):
        # Without the fault the tiny model gives the set's own words: the
        # faults above differ from the set by the fault alone.
        with workdir() as tmp:
            s = Set(tmp, "--points", "64", "--stimulus", "mix", "--frames", "12", "--ranks", "--input-width", "17")
            inputs = s.frames_of(s.words("input.hex", bits=17))
            runs = [tiny_model.run(fr) for fr in inputs]
            for r in range(3):
                self.assertEqual([w for run in runs for w in run[0][r]], s.words("rank%d.hex" % r))
            self.assertEqual([w for run in runs for w in run[2]], s.words("output.hex"))

    def side_file_cases(self, s, dump, option, path, cases):
        """Each case's text as the file of `option` beside the dump: its status and words."""
        for what, text, status, words in cases:
            with self.subTest(what):
                with open(path, "w") as f:
                    f.write(text)
                r = compare(s.dir, dump, option, path)
                self.assertEqual(r.returncode, status, r.stdout + r.stderr)
                for w in words:
                    self.assertIn(w, r.stdout + r.stderr)

    def test_block_floating_point_exponents(self):
        # Each frame's exponent is part of the output: a wrong one differs,
        # a missing one is asked for.
        with workdir() as tmp:
            s = Set(tmp, "--points", "64", "--stimulus", "mix", "--frames", "6", "--scaling", "block-float")
            with open(os.path.join(s.dir, "exponents.hex")) as f:
                exps = [int(l, 16) for l in f if not l.startswith("//")]
            self.assertEqual(len(exps), 6)
            dump = os.path.join(tmp, "dump.hex")
            write_dump(dump, s.words("output.hex", 18), bits=18)
            path = os.path.join(tmp, "exp.txt")
            bumped = exps[:2] + [exps[2] + 1] + exps[3:]
            self.side_file_cases(s, dump, "--exponents", path, [
                    ("the set's exponents", "".join("%02x\n" % e for e in exps), 0,
                     ["exponents: match, 6 frames (%s)" % path, "match: every word of 2 dumps, 6 frames"]),
                    ("frame 2's exponent one more", "".join("%02x\n" % e for e in bumped), 1,
                     ["exponents: MISMATCH: 1 of 6 exponents differ; first at frame 2",
                      "MISMATCH first at frame 2 exponent: dump %d, expected %d (%s against %s/exponents.hex)" %
                      (exps[2] + 1, exps[2], path, s.dir)]),
                    ("an exponent fewer", "".join("%02x\n" % e for e in exps[:5]), 1,
                     ["the dump is short: 5 of 6 exponents, it ends at frame 5",
                      "MISMATCH first at frame 5 exponent: the dump ends there"]),
                    ("an exponent more", "".join("%02x\n" % e for e in exps + [1]), 1,
                     ["the dump is long: 1 word after the last frame"]),
                    ("an unknown exponent", "".join("%02x\n" % e for e in exps[:3]) + "0x\n" +
                     "".join("%02x\n" % e for e in exps[4:]), 1,
                     ["MISMATCH first at frame 3 exponent: dump unknown (x or z digits)"]),
                    ("CSV rows", "frame,exponent\n" + "".join("%d,%d\n" % (f, e) for f, e in enumerate(exps)), 0,
                     ["exponents: match"]),
                    ("CSV rows, frame 2 wrong", "frame,exponent\n" +
                     "".join("%d,%d\n" % (f, e) for f, e in enumerate(bumped)), 1,
                     ["MISMATCH first at frame 2 exponent"]),
                    ("an exponent wider than 8 bits", "".join("%02x\n" % e for e in exps[:5]) + "100\n", 2,
                     ["is not a 8-bit word"])])
            r = compare(s.dir, dump)
            self.assertEqual((r.returncode, r.stdout), (2, ""))
            self.assertIn("give the core's exponents with --exponents FILE, or --no-exponents", r.stderr)
            r = compare(s.dir, dump, "--no-exponents")
            self.assertEqual(r.returncode, 0, r.stderr)
            self.assertIn("exponents: not compared (--no-exponents)", r.stdout)
            self.assertIn("match: every word of 1 dump, 6 frames; the exponents not compared", r.stdout)

    def test_overflow_flags(self):
        # Each frame's flag, 1 when a register of the frame wrapped, against
        # the records of frames.jsonl.
        with workdir() as tmp:
            s = Set(tmp, "--stimulus", "mix", "--frames", "12", "--formats", "hex,jsonl")
            with open(os.path.join(s.dir, "frames.jsonl")) as f:
                flags = [int(json.loads(l)["wrapped"]) for l in f]
            self.assertEqual(sorted(set(flags)), [0, 1])  # the overflow frames of the mix wrap
            dump = os.path.join(tmp, "dump.hex")
            write_dump(dump, s.words("output.hex"))
            path = os.path.join(tmp, "wraps.txt")
            first = flags.index(0)
            flipped = flags[:first] + [1] + flags[first + 1:]
            self.side_file_cases(s, dump, "--wraps", path, [
                    ("the set's flags", "".join("%d\n" % v for v in flags), 0,
                     ["wraps: match, 12 frames (%s)" % path]),
                    ("a frame that did not wrap flagged", "".join("%d\n" % v for v in flipped), 1,
                     ["wraps: MISMATCH: 1 of 12 flags differ; first at frame %d" % first,
                      "MISMATCH first at frame %d wrapped flag: dump 1 (wrapped), expected 0 (no wrap)" % first]),
                    ("CSV rows", "frame,wrapped\n" + "".join("%d,%d\n" % fv for fv in enumerate(flags)), 0,
                     ["wraps: match"]),
                    ("a flag fewer", "".join("%d\n" % v for v in flags[:11]), 1,
                     ["the dump is short: 11 of 12 flags"]),
                    ("a flag of 2", "".join("%d\n" % v for v in flags[:11]) + "2\n", 2, ["is not a 1-bit word"])])
            plain = Set(tmp, "--stimulus", "mix", "--frames", "2", "--formats", "hex", name="plain")
            r = compare(plain.dir, "--wraps", path)
            self.assertEqual(r.returncode, 2)
            self.assertIn("holds no frames.jsonl", r.stderr)

    def test_two_output_bins_exchanged(self):
        for n, a, b in [(16, 1, 2), (16, 3, 12), (64, 8, 33)]:
            with self.subTest(n=n, bins=(a, b)), workdir() as tmp:
                s = Set(tmp, "--points", str(n), "--stimulus", "random", "--frames", "10", "--ranks")
                frames = s.frames_of(s.words("output.hex"))
                faulty = []
                for fr in frames:
                    fr = list(fr)
                    fr[a], fr[b] = fr[b], fr[a]
                    faulty += fr
                write_dump(os.path.join(tmp, "dump.hex"), faulty)
                r = compare(s.dir, os.path.join(tmp, "dump.hex"))
                self.assertEqual(r.returncode, 1, r.stdout + r.stderr)
                self.assertIn("MISMATCH first at frame 0 bin %d: dump %s, expected %s" %
                              (a, shown(*frames[0][b]), shown(*frames[0][a])), r.stdout)
                self.assertIn("frame 0: 2 of %d bins differ: bins %d, %d" % (n, a, b), r.stdout)
                self.assertIn("the frame holds the expected words in another order: bins %d and %d exchanged" % (a, b),
                              r.stdout)
                self.assertIn("the same exchanges explain 10 of the 10 differing frames", r.stdout)
                self.assertIn("output: MISMATCH: 20 of %d bins differ, in 10 of 10 frames" % (10 * n), r.stdout)
                # With the ranks of a core whose butterflies are right: the reordering is named.
                for q in range(s.summary["ranks"]):
                    shutil.copy(os.path.join(s.dir, "rank%d.hex" % q), os.path.join(tmp, "rank%d.hex" % q))
                r = compare(s.dir, os.path.join(tmp, "dump.hex"), "--ranks", os.path.join(tmp, "rank"))
                self.assertEqual(r.returncode, 1)
                self.assertIn("the words before the reordering match: the difference is in the reordering", r.stdout)


class Dumps(unittest.TestCase):
    """Dumps that match, and dumps that are short, long, unknown or no dumps at all."""

    def test_matching_dumps_of_every_stage(self):
        with workdir() as tmp:
            s = Set(tmp, "--points", "64", "--stimulus", "mix", "--frames", "9", "--ranks")
            for q in range(3):
                write_dump(os.path.join(tmp, "rank%d.hex" % q), s.words("rank%d.hex" % q))
            write_dump(os.path.join(tmp, "rev.hex"), s.words("output_reversed.hex"))
            write_dump(os.path.join(tmp, "dump.hex"), s.words("output.hex"), header=False)
            r = compare(s.dir, os.path.join(tmp, "dump.hex"), "--ranks", os.path.join(tmp, "rank"), "--reversed",
                        os.path.join(tmp, "rev.hex"))
            self.assertEqual((r.returncode, r.stderr), (0, ""), r.stdout)
            self.assertEqual(r.stdout.splitlines()[1:], [
                "rank 0: match, 9 frames of 64 words (%s/rank0.hex)" % tmp,
                "rank 1: match, 9 frames of 64 words (%s/rank1.hex)" % tmp,
                "rank 2: match, 9 frames of 64 words (%s/rank2.hex)" % tmp,
                "before the reordering: match, 9 frames of 64 words (%s/rev.hex)" % tmp,
                "output: match, 9 frames of 64 bins (%s/dump.hex)" % tmp,
                "match: every word of 5 dumps, 9 frames"])
            self.assertTrue(r.stdout.startswith("set %s: N = 64, 9 frames, packing re-im (fft-vectors " % s.dir))

    def test_short_long_unknown_and_garbled_dumps(self):
        with workdir() as tmp:
            s = Set(tmp, "--stimulus", "mix", "--frames", "6")
            words = s.words("output.hex")
            dump = os.path.join(tmp, "dump.hex")
            write_dump(dump, words[:-5])
            r = compare(s.dir, dump)
            self.assertEqual(r.returncode, 1)
            self.assertIn("the dump is short: 91 of 96 words, it ends at frame 5 bin 11", r.stdout)
            self.assertIn("MISMATCH first at frame 5 bin 11: the dump ends there", r.stdout)
            write_dump(dump, words + words[:3])
            r = compare(s.dir, dump)
            self.assertEqual(r.returncode, 1)
            self.assertIn("output: MISMATCH: every word there matches; the dump is long: 3 words after the last frame",
                          r.stdout)
            self.assertIn("MISMATCH length", r.stdout)
            # A shorter simulation compared as far as it went.
            write_dump(dump, words[:32])
            r = compare(s.dir, dump, "--frames", "2")
            self.assertEqual(r.returncode, 0, r.stdout)
            self.assertIn("comparing the first 2 frames", r.stdout)
            # x and z digits: an unknown word is a difference, named as such.
            with open(dump, "w") as f:
                f.write("".join("%09x\n" % word(*w) for w in words[:20]) + "0000x0000\n" +
                        "".join("%09x\n" % word(*w) for w in words[21:]))
            r = compare(s.dir, dump)
            self.assertEqual(r.returncode, 1)
            self.assertIn("MISMATCH first at frame 1 bin 4: dump an unknown word (x or z digits), expected", r.stdout)
            self.assertIn("1 word is unknown (x or z)", r.stdout)
            # A line that is no word: nothing compared, the file and line named.
            for bad, line, what in [("12g45", 8, '"12g45" is not a 34-bit word {re[16:0], im[16:0]} of at most 9 hex'),
                                    ("1" * 10, 8, "is not a 34-bit word"),
                                    ("@7", 8, 'address "@7" where word 6 is due')]:
                with self.subTest(bad=bad):
                    lines = ["%09x" % word(*w) for w in words]
                    lines[6] = bad
                    with open(dump, "w") as f:
                        f.write("// header\n" + "\n".join(lines) + "\n")
                    r = compare(s.dir, dump)
                    self.assertEqual((r.returncode, r.stdout), (2, ""))
                    self.assertIn("fft-compare: %s, line %d: " % (dump, line), r.stderr)
                    self.assertIn(what, r.stderr)

    def test_what_cannot_be_compared(self):
        with workdir() as tmp:
            s = Set(tmp, "--stimulus", "dc", "--frames", "2")
            write_dump(os.path.join(tmp, "dump.hex"), s.words("output.hex"))
            for args, message in [
                    ([s.dir], "no dump to compare"),
                    ([os.path.join(tmp, "nothing"), os.path.join(tmp, "dump.hex")], "is not a vector set"),
                    ([s.dir, os.path.join(tmp, "missing.hex")], "cannot open"),
                    ([s.dir, "--ranks", os.path.join(tmp, "rank")], "make the set with fft-vectors --ranks")]:
                with self.subTest(args=args):
                    r = compare(*args)
                    self.assertEqual((r.returncode, r.stdout), (2, ""))
                    self.assertIn(message, r.stderr)
            r = compare("--help")
            self.assertEqual(r.returncode, 0)
            for option in ["SET", "DUMP", "--ranks", "--reversed", "--frames"]:
                self.assertIn(option, r.stdout)
            self.assertEqual(compare("--frames", "0", s.dir, os.path.join(tmp, "dump.hex")).returncode, 2)


def edit_json(name, change):
    def edit(s):
        path = os.path.join(s.dir, name)
        with open(path) as f:
            j = json.load(f)
        change(j)
        with open(path, "w") as f:
            json.dump(j, f)
    return edit


def edit_summary(change):
    return edit_json("summary.json", change)


def append(name, data):
    def edit(s):
        with open(os.path.join(s.dir, name), "ab") as f:
            f.write(data)
    return edit


def keep_lines(name, keep):
    def edit(s):
        with open(os.path.join(s.dir, name)) as f:
            lines = f.readlines()
        with open(os.path.join(s.dir, name), "w") as f:
            f.writelines(keep(lines))
    return edit


def unsealed(s):
    """The set as an earlier release left it: no manifest, so what its files
    hold is checked against its summary alone."""
    os.remove(os.path.join(s.dir, "manifest.json"))
    edit_summary(lambda j: j.update(files=[f for f in j["files"] if f != "manifest.json"]))(s)


class Lengths(unittest.TestCase):
    """Sets whose files hold more or fewer frames than their summary says,
    summaries of the wrong types, dumps of more frames than compared, and
    options that would compare less: never "match", never an abort."""

    def test_sets_that_are_not_what_their_summary_says(self):
        header = lambda lines: [l for l in lines if l.startswith("//")]  # noqa: E731
        words = lambda lines: [l for l in lines if not l.startswith("//")]  # noqa: E731
        cases = [
            # what, formats, edit, words of the message (status 2: nothing compared)
            ("three words more in output.hex", "hex", append("output.hex", b"000000001\n" * 3),
             "output.hex holds 67 words, but the set's summary says 4 frames of 16 words (64): the set is damaged"),
            ("a frame fewer in output.hex", "hex", keep_lines("output.hex", lambda l: l[:-16]),
             "output.hex holds 48 words, but the set's summary says 4 frames"),
            ("a partial record after vectors.bin's frames", "bin", append("vectors.bin", b"\0" * 20),
             "vectors.bin: ends inside a frame's record of 256 bytes"),
            ("a whole record more in vectors.bin", "bin", append("vectors.bin", b"\0" * 256),
             "vectors.bin holds 80 words"),
            ("a row more in vectors.csv", "csv", append("vectors.csv", b"4,0,0,0,0,0,0,0,0,0\n"),
             "vectors.csv holds 65 words"),
            ("a description of vectors.bin that lies", "bin", edit_json("vectors.bin.json", lambda j: j.update(frames=5)),
             "vectors.bin.json says 5 frames of 16 points (256-byte records), summary.json 4 frames of 16"),
            ("a description of vectors.bin of the wrong type", "bin",
             edit_json("vectors.bin.json", lambda j: j.update(n="16")),
             'not the description of vectors.bin ("n" is a string, not a whole number)'),
            ("a summary of no frames", "hex", edit_summary(lambda j: j.update(frames=0)),
             "output.hex holds 64 words, but the set's summary says 0 frames"),
            ("a summary of a frame more", "hex", edit_summary(lambda j: j.update(frames=5)),
             "output.hex holds 64 words, but the set's summary says 5 frames"),
            ("no frames, no words", "hex",
             lambda s: (edit_summary(lambda j: j.update(frames=0))(s), keep_lines("output.hex", header)(s)),
             "holds no frames: nothing to compare"),
            ("a version that is a number", "hex", edit_summary(lambda j: j.update(version=5)),
             '"version" is a whole number, not a string'),
            ("a packing that is a list", "hex", edit_summary(lambda j: j.update(packing=["re-im"])),
             '"packing" is an array, not a string'),
            ("a tool that is an object", "hex", edit_summary(lambda j: j.update(tool={})),
             'no "tool": "fft-vectors"'),
            ("a list of files that holds a number", "hex", edit_summary(lambda j: j.update(files=[1])),
             '"files" holds a whole number, not only strings'),
            ("a summary that is no JSON", "hex", append("summary.json", b"{"), "summary.json: not JSON"),
        ]
        with workdir() as tmp:
            ref = Set(tmp, "--stimulus", "mix", "--frames", "4", "--formats", "hex", name="ref")
            dump = os.path.join(tmp, "dump.hex")
            write_dump(dump, ref.words("output.hex"))
            empty = os.path.join(tmp, "empty.hex")
            write_dump(empty, [])
            for what, formats, edit, message in cases:
                with self.subTest(what):
                    s = Set(tmp, "--stimulus", "mix", "--frames", "4", "--formats", formats, name="s")
                    unsealed(s)
                    edit(s)
                    r = compare(s.dir, empty if what == "no frames, no words" else dump)
                    self.assertEqual((r.returncode, r.stdout), (2, ""), r.stderr)
                    self.assertIn(message, r.stderr)
                    shutil.rmtree(s.dir)

    def test_a_set_changed_after_its_commit_is_damaged(self):
        def flip_digit(name):
            def edit(s):
                with open(os.path.join(s.dir, name)) as f:
                    lines = f.readlines()
                k = next(k for k, l in enumerate(lines) if not l.startswith("//"))
                lines[k] = ("1" if lines[k][0] != "1" else "2") + lines[k][1:]
                with open(os.path.join(s.dir, name), "w") as f:
                    f.writelines(lines)
            return edit
        cases = [
            ("a digit of output.hex", flip_digit("output.hex"), ["output.hex: sha256 differs from the manifest"]),
            ("a word more in output.hex", append("output.hex", b"000000000\n"),
             ["output.hex: size differs from the manifest (%d bytes, the manifest says %d)"]),
            ("a file the comparison does not read", flip_digit("input.hex"),
             ["input.hex: sha256 differs from the manifest"]),
            ("a header", append("vectors.svh", b"// mine\n"), ["vectors.svh: size differs"]),
            ("the summary", edit_summary(lambda j: j.update(frames=5)), ["summary.json: "]),
            ("two files", lambda s: (flip_digit("output.hex")(s), append("input.hex", b"0\n")(s)),
             ["input.hex: size differs", "; output.hex: sha256 differs"]),
            ("a file removed", lambda s: os.remove(os.path.join(s.dir, "vectors.vh")),
             ["vectors.vh: missing or unreadable (the manifest lists it)"]),
            ("the manifest removed", lambda s: os.remove(os.path.join(s.dir, "manifest.json")),
             ["manifest.json: missing (summary.json lists it)"]),
        ]
        with workdir() as tmp:
            for what, edit, words in cases:
                with self.subTest(what):
                    s = Set(tmp, "--stimulus", "mix", "--frames", "4", "--formats", "hex", name="s")
                    size = os.path.getsize(os.path.join(s.dir, "output.hex"))
                    dump = os.path.join(tmp, "dump.hex")
                    write_dump(dump, s.words("output.hex"))
                    self.assertEqual(compare(s.dir, dump).returncode, 0)
                    edit(s)
                    r = compare(s.dir, dump)
                    self.assertEqual((r.returncode, r.stdout), (2, ""), r.stderr)
                    self.assertIn("fft-compare: the set %s is damaged: " % s.dir, r.stderr)
                    for w in words:
                        self.assertIn(w.replace("%d bytes, the manifest says %d", "%d bytes, the manifest says %d" %
                                                (size + 10, size)), r.stderr)
                    shutil.rmtree(s.dir)

    def test_dumps_and_options_that_compare_less(self):
        with workdir() as tmp:
            s = Set(tmp, "--stimulus", "mix", "--frames", "4", "--ranks")
            dump = os.path.join(tmp, "dump.hex")
            write_dump(dump, s.words("output.hex"))
            csv = os.path.join(tmp, "dump.csv")
            with open(csv, "w") as f:
                f.write("re,im\n" + "".join("%d,%d\n" % w for w in s.words("output.hex")))
            for args, message in [
                    ([dump, "--ranks", ""], "--ranks: an empty name names no file"),
                    ([dump, "--reversed", ""], "--reversed: an empty name names no file"),
                    ([""], "an empty name names no file"),
                    ([dump, "--frames", "0"], "not in range"),
                    ([dump, "--frames", "-1"], "not a whole number"),
                    ([dump, "--frames", "18446744073709551616"], "not a whole number"),
                    ([dump, "--frames", "5"], "--frames 5: the set holds only 4 frames"),
                    ([dump, "--exponents", dump], "holds no exponents"),
                    # A second file that would not be compared.
                    ([dump, dump], "the set packs re and im in one word (packing re-im)"),
                    ([csv, dump], "is a CSV dump, which holds both parts")]:
                with self.subTest(args=args):
                    r = compare(s.dir, *args)
                    self.assertEqual((r.returncode, r.stdout), (2, ""), r.stderr)
                    self.assertIn(message, r.stderr)
            # Two of the four frames compared: the dump's other two are no
            # part of a shorter simulation.
            r = compare(s.dir, dump, "--frames", "2")
            self.assertEqual(r.returncode, 1, r.stdout)
            self.assertIn("the dump is long: 32 words after the last frame", r.stdout)


class Layouts(unittest.TestCase):
    """Every packing and format of a set, CSV dumps, and sets of earlier releases."""

    def flip(self, words, i):
        re_, im = words[i]
        return words[:i] + [(re_ ^ 1, im)] + words[i + 1:]

    def test_every_packing(self):
        with workdir() as tmp:
            for packing in ["im-re", "split"]:
                with self.subTest(packing=packing):
                    s = Set(tmp, "--points", "64", "--stimulus", "mix", "--frames", "4", "--packing", packing,
                            "--ranks", name=packing)
                    ref = Set(tmp, "--points", "64", "--stimulus", "mix", "--frames", "4", name=packing + "-ref")
                    # the same frames in the re-im packing, one bit flipped
                    words = self.flip(ref.words("output.hex"), 70)
                    if packing == "split":
                        write_dump(os.path.join(tmp, "re.hex"), words, packing="split")
                        write_dump(os.path.join(tmp, "im.hex"), [(im, 0) for _, im in words], packing="split")
                        args = [os.path.join(tmp, "re.hex"), os.path.join(tmp, "im.hex")]
                    else:
                        write_dump(os.path.join(tmp, "dump.hex"), words, packing=packing)
                        args = [os.path.join(tmp, "dump.hex")]
                    r = compare(s.dir, *args)
                    self.assertEqual(r.returncode, 1, r.stdout + r.stderr)
                    self.assertIn("MISMATCH first at frame 1 bin 6: ", r.stdout)
                    self.assertIn("one bit differs: bit 0 of the real part%s" %
                                  (", bit 0 of the word" if packing == "im-re" else ""), r.stdout)
                    self.assertIn("output: MISMATCH: 1 of 256 bins differ, in 1 of 4 frames", r.stdout)
                    if packing == "split":
                        r = compare(s.dir, args[0])
                        self.assertEqual(r.returncode, 2)
                        self.assertIn("give the imaginary parts' dump too", r.stderr)

    def test_sets_of_other_datapaths(self):
        # Words at the datapath's widths, their values over its fraction bits,
        # the ranks and the spectrum in the order the datapath leaves it.
        # The adders of B-bit samples: B + 1 and a bit for every bit of the
        # halvings a schedule leaves out (20, shifts 2, 1, 1: 23 bits); B + 2
        # under block floating point.
        for config, bits, fraction in [(["--input-bits", "20", "--scaling", "2,1,1"], 23, 19),
                                       (["--scaling", "block-float", "--order", "digit-reversed",
                                         "--direction", "inverse"], 18, 15)]:
            with self.subTest(config=config), workdir() as tmp:
                s = Set(tmp, "--points", "64", "--stimulus", "mix", "--frames", "4", "--ranks", *config)
                self.assertEqual(s.summary["output"]["part_bits"], bits)
                for name in ["output.hex", "rank1.hex", "output_reversed.hex"]:
                    write_dump(os.path.join(tmp, name), s.words(name, bits), bits=bits)
                dumps = [os.path.join(tmp, "output.hex"), "--ranks", os.path.join(tmp, "rank"), "--reversed",
                         os.path.join(tmp, "output_reversed.hex")]
                if "block-float" in config:
                    dumps += ["--exponents", os.path.join(s.dir, "exponents.hex")]
                shutil.copy(os.path.join(s.dir, "rank0.hex"), os.path.join(tmp, "rank0.hex"))
                shutil.copy(os.path.join(s.dir, "rank2.hex"), os.path.join(tmp, "rank2.hex"))
                r = compare(s.dir, *dumps)
                self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
                words = s.words("output.hex", bits)
                re_, im = words[70]
                bad = (sext((re_ ^ (1 << (bits - 2))) & ((1 << bits) - 1), bits), im)
                write_dump(os.path.join(tmp, "output.hex"), words[:70] + [bad] + words[71:], bits=bits)
                r = compare(s.dir, os.path.join(tmp, "output.hex"), *dumps[5:])
                self.assertEqual(r.returncode, 1, r.stdout + r.stderr)
                self.assertIn("MISMATCH first at frame 1 bin 6: dump %s, expected %s (" %
                              (shown(*bad, bits=bits, fraction=fraction), shown(re_, im, bits=bits, fraction=fraction)),
                              r.stdout)
                self.assertIn("one bit differs: bit %d of the real part" % (bits - 2), r.stdout)

    def test_csv_dumps_and_sets_without_hex_files(self):
        with workdir() as tmp:
            hexset = Set(tmp, "--points", "16", "--stimulus", "mix", "--frames", "5", "--formats", "hex", name="hex")
            words = self.flip(hexset.words("output.hex"), 37)
            csv = os.path.join(tmp, "dump.csv")
            with open(csv, "w") as f:
                f.write("frame,bin,re,im\n" + "".join("%d,%d,%d,%d\n" % (k // 16, k % 16, re_, im)
                                                      for k, (re_, im) in enumerate(words)))
            plain = os.path.join(tmp, "plain.txt")
            with open(plain, "w") as f:
                f.write("".join("%d, %d\n" % w for w in words))
            for fmt in ["hex", "bin", "csv"]:
                s = hexset if fmt == "hex" else Set(tmp, "--points", "16", "--stimulus", "mix", "--frames", "5",
                                                    "--formats", fmt, name=fmt)
                for dump in [csv, plain]:
                    with self.subTest(set_format=fmt, dump=dump):
                        r = compare(s.dir, dump)
                        self.assertEqual(r.returncode, 1, r.stdout + r.stderr)
                        self.assertIn("MISMATCH first at frame 2 bin 5: ", r.stdout)
                        source = {"hex": "output.hex", "bin": "vectors.bin", "csv": "vectors.csv"}[fmt]
                        self.assertIn("against %s/%s)" % (s.dir, source), r.stdout)
            # Rows out of the set's order are no dump of it.
            with open(csv, "w") as f:
                f.write("frame,bin,re,im\n0,0,1,1\n0,2,1,1\n")
            r = compare(hexset.dir, csv)
            self.assertEqual(r.returncode, 2)
            self.assertIn("line 3: bin \"2\" where 1 of frame 0 is due", r.stderr)
            jsonl = Set(tmp, "--stimulus", "mix", "--frames", "2", "--formats", "jsonl", name="jsonl")
            r = compare(jsonl.dir, csv)
            self.assertEqual(r.returncode, 2)
            self.assertIn("holds no words of its spectrum", r.stderr)

    def test_a_set_of_an_earlier_release(self):
        # fft16-vectors sets: 16 points, no ranks, no ROM files in the summary.
        with workdir() as tmp:
            s = Set(tmp, "--stimulus", "tone", "--frames", "3")
            unsealed(s)
            with open(os.path.join(s.dir, "summary.json")) as f:
                summary = json.load(f)
            summary["tool"] = "fft16-vectors"
            for key in ["ranks", "butterflies", "rom"]:
                del summary[key]
            with open(os.path.join(s.dir, "summary.json"), "w") as f:
                json.dump(summary, f)
            write_dump(os.path.join(tmp, "dump.hex"), s.words("output.hex"))
            r = compare(s.dir, os.path.join(tmp, "dump.hex"))
            self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
            self.assertIn("(fft16-vectors ", r.stdout)
            self.assertIn("; no manifest (a set of an earlier release): its files are not checked\n", r.stdout)


class Simulators(unittest.TestCase):
    """Dumps written by simulators: Icarus Verilog's $writememh of a set's
    words, and the reference RTL core's own dumps at 64 points, with and
    without a fault built into it."""

    def test_writememh_of_icarus(self):
        iverilog = tool("iverilog")
        with workdir() as tmp:
            s = Set(tmp, "--points", "64", "--stimulus", "mix", "--frames", "20", "--ranks")
            bench = os.path.join(tmp, "dump_tb.v")
            with open(bench, "w") as f:
                f.write("""module dump_tb;
  reg [33:0] mem [0:1279];
  initial begin
    $readmemh("%s", mem);
    mem[77] = mem[77] ^ 34'h400;
    $writememh("%s", mem);
    $readmemh("%s", mem);
    $writememh("%s", mem);
    $finish;
  end
endmodule
""" % (os.path.join(s.dir, "output.hex"), os.path.join(tmp, "dump.hex"), os.path.join(s.dir, "rank1.hex"),
       os.path.join(tmp, "rank1.hex")))
            subprocess.run([iverilog, "-o", os.path.join(tmp, "tb.vvp"), bench], check=True, timeout=120)
            subprocess.run(["vvp", "-n", os.path.join(tmp, "tb.vvp")], check=True, capture_output=True, timeout=120)
            with open(os.path.join(tmp, "dump.hex")) as f:
                self.assertTrue(f.readline().startswith("// 0x"), "Icarus writes address comments")
            r = compare(s.dir, os.path.join(tmp, "dump.hex"))
            self.assertEqual(r.returncode, 1, r.stdout + r.stderr)
            self.assertIn("MISMATCH first at frame 1 bin 13: ", r.stdout)
            self.assertIn("one bit differs: bit 10 of the imaginary part, bit 10 of the word", r.stdout)
            r = compare(s.dir, "--reversed", os.path.join(tmp, "rank1.hex"))
            self.assertEqual(r.returncode, 1)
            # rank 1 of 3 is not the spectrum before the reordering
            self.assertIn("before the reordering: MISMATCH", r.stdout)

    def test_the_reference_core_and_its_faults(self):
        tool("verilator")
        with workdir() as tmp:
            s = Set(tmp, "--points", "64", "--stimulus", "mix", "--frames", "12", "--ranks", "--input-width", "17")
            cosim = os.path.join(ROOT, "rtl", "cosim.sh")
            roms = ["--cos", os.path.join(s.dir, "cos6415b.coe"), "--sin", os.path.join(s.dir, "sin6415b.coe")]
            # fault 1: the first adder stage unhalved (rank 0 on); 4: the bins
            # read in bit-reversed order (the butterflies right)
            for fault, first in [(0, None), (1, "rank 0 position"), (4, "bin")]:
                with self.subTest(fault=fault):
                    work = os.path.join(tmp, "w")
                    subprocess.run(["bash", cosim, "--vectors", s.dir, *roms, "--work", work, "--ranks",
                                    "--no-compare", "--fault", str(fault)], check=True, capture_output=True,
                                   timeout=900)
                    r = compare(s.dir, os.path.join(work, "dump.hex"), "--ranks", os.path.join(work, "rank"))
                    if first is None:
                        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
                        continue
                    self.assertEqual(r.returncode, 1, r.stdout + r.stderr)
                    line = first_line(r.stdout, "MISMATCH first at frame 0 ")
                    self.assertIsNotNone(line, r.stdout)
                    self.assertTrue(line.startswith("MISMATCH first at frame 0 " + first), line)
                    if fault == 4:
                        self.assertIn("the words before the reordering match", r.stdout)
                        self.assertIn("exchanged", r.stdout)


if __name__ == "__main__":
    VECTORS, COMPARE = sys.argv[1], sys.argv[2]
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:], verbosity=1)
