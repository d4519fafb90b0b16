#!/usr/bin/env python3
"""End-to-end runs of the real fft16 binary.

Every run happens in a fresh temporary directory with the dialogue's answers on
standard input (so every pause meets the end of input and returns at once).
Whole files are compared byte for byte against tests/fixtures/, whose contents
were written by hand from the datapath's worked examples, or against texts
built here from hand-derived values.

Usage: fft16_e2e.py FFT16 FIXTURES [unittest arguments...]
"""

import os
import subprocess
import sys
import tempfile
import unittest

FFT16 = ""
FIXTURES = ""

# Every fixed-name file of a run; the user's output file comes on top.
FIXED_NAMES = [
    "xin.dat", "inorder_trace_input.dat", "cos1615b.coe", "sin1615b.coe",
    "trace.dat", "phase.dat", "cxk.dat",
]

PROMPTS_OFF = "butterfly tracing on/off (1/0): input file name: output file name: "
PROMPTS_ON = ("butterfly tracing on/off (1/0): start butterfly = end butterfly = "
              "input file name: output file name: ")


def fixture(*parts):
    with open(os.path.join(FIXTURES, *parts), "rb") as f:
        return f.read()


def read(directory, name):
    with open(os.path.join(directory, name), "rb") as f:
        return f.read()


def samples_text(pairs, per_line=2):
    """The 32 numbers of sixteen (re, im) pairs, `per_line` numbers a line."""
    numbers = [str(v) for pair in pairs for v in pair]
    lines = [" ".join(numbers[k:k + per_line]) for k in range(0, len(numbers), per_line)]
    return "\n".join(lines) + "\n"


class run_dir:
    """A fresh working directory holding the given files (name -> bytes or str)."""

    def __init__(self, files=None):
        self.tmp = tempfile.TemporaryDirectory(prefix="fft16-e2e-")
        self.path = self.tmp.name
        for name, content in (files or {}).items():
            data = content.encode() if isinstance(content, str) else content
            with open(os.path.join(self.path, name), "wb") as f:
                f.write(data)

    def run(self, answers):
        p = subprocess.run([FFT16], cwd=self.path, input=answers.encode(),
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
        return p.returncode, p.stdout.decode(), p.stderr.decode()

    def listing(self):
        return sorted(os.listdir(self.path))

    def read(self, name):
        return read(self.path, name)

    def close(self):
        self.tmp.cleanup()


class fft16_case(unittest.TestCase):
    """A test whose runs each get a fresh directory, removed afterwards."""

    def new_dir(self, files=None):
        d = run_dir(files)
        self.addCleanup(d.close)
        return d

    def run_once(self, input_text, answers, extra_files=None):
        """Runs fft16 on `input_text` (as input.dat): status, stdout, stderr
        and the directory."""
        files = {"input.dat": input_text}
        files.update(extra_files or {})
        d = self.new_dir(files)
        status, out, err = d.run(answers)
        return status, out, err, d


def answers_off(out_name="spectrum.dat"):
    return "0\ninput.dat\n%s\n" % out_name


def answers_window(start, end):
    return "1\n%d\n%d\ninput.dat\nspectrum.dat\n" % (start, end)


class road_of_one_run(fft16_case):
    """Complete runs whose every file and whole console are fixtures."""

    def check_run(self, case, answers):
        status, out, err, d = self.run_once(fixture(case, "input.dat").decode(), answers)
        self.assertEqual(status, 0, err)
        self.assertEqual(err, "")
        self.assertEqual(out, fixture(case, "console.txt").decode())
        self.assertEqual(d.listing(), sorted(FIXED_NAMES + ["input.dat", "spectrum.dat"]))
        for name in ["xin.dat", "inorder_trace_input.dat", "trace.dat", "cxk.dat"]:
            self.assertEqual(d.read(name), fixture(case, name), name)
        self.assertEqual(d.read("spectrum.dat"), fixture(case, "spectrum.dat"))
        # The ROM files and the phase-factor dump do not depend on the input.
        for name in ["cos1615b.coe", "sin1615b.coe", "phase.dat"]:
            self.assertEqual(d.read(name), fixture(name), name)

    def test_sixteen_halves_tracing_off(self):
        self.check_run("half", answers_off())

    def test_traced_first_butterfly_of_an_impulse(self):
        # Sample 4 = 0.5j puts x1.ix = 0x4000 into butterfly 0: the core gives
        # (0, 1000), (1000, 0), (0, -1000), (-1000, 0), W^0 leaves them as they
        # are, and the adder announcements fall between trace lines 7 and 8,
        # the algorithm and multiplier lines between 11 and 12.
        self.check_run("impulse_trace", answers_window(0, 1))

    def test_existing_files_are_replaced(self):
        stale = {name: "stale line\n" * 100 for name in FIXED_NAMES + ["spectrum.dat"]}
        status, _, err, d = self.run_once(fixture("half", "input.dat").decode(), answers_off(), stale)
        self.assertEqual(status, 0, err)
        self.assertEqual(d.read("cos1615b.coe"), fixture("cos1615b.coe"))
        self.assertEqual(d.read("xin.dat"), fixture("half", "xin.dat"))
        self.assertEqual(d.read("spectrum.dat"), fixture("half", "spectrum.dat"))


# Hand-derived traces of the constant 0.5 input. In rank 0 every butterfly sees
# four samples (0.5, 0): the core gives 0x4000 at output 0 and zero elsewhere,
# so the products with W^k are zero. After rank 0 places 0..3 hold 0x4000, so
# butterfly 4 (places 0..3, all W^0) sees the same four samples again.
HALF_DATA = "(0.5 0) (4000 0) "
HALF_CORE = [" b0_ = (0.5 0) (4000 0)  (0.5 0)", " b1_ = (0 0) (0 0)  (0 0)",
             " b2_ = (0 0) (0 0)  (0 0)", " b3_ = (0 0) (0 0)  (0 0)"]


def half_trace(twiddles):
    """The fifteen lines of a traced butterfly of the 0.5 run; `twiddles` is
    the hex text of w1..w3 (six values)."""
    lines = ["data: " + HALF_DATA, HALF_DATA, HALF_DATA, HALF_DATA, "",
             "w[0,...,3] = 1 0 \t" + twiddles, "\t\t0\t0\t0"]
    lines += HALF_CORE
    lines += [l.replace("_ =", " =") for l in HALF_CORE]
    return lines


# W^k as the trace shows it: rx and ix in 32-bit hexadecimal.
W_HEX = {0: "8000 0", 2: "5a82 ffffa57e", 3: "30fc ffff89be", 4: "0 ffff8000",
         6: "ffffa57e ffffa57e", 9: "ffff89be 30fc"}
HALF_TRACES = {
    2: half_trace(" ".join(W_HEX[k] for k in (2, 4, 6))),
    3: half_trace(" ".join(W_HEX[k] for k in (3, 6, 9))),
    4: half_trace(" ".join(W_HEX[k] for k in (0, 0, 0))),
}


def strip_traces(lines):
    """The console without the traced blocks ("butterfly: N" and its 15 lines),
    and the numbers of the traced butterflies with their blocks."""
    kept, blocks, k = [], {}, 0
    while k < len(lines):
        if lines[k].startswith("butterfly: "):
            blocks[int(lines[k][len("butterfly: "):])] = lines[k + 1:k + 16]
            k += 16
        else:
            kept.append(lines[k])
            k += 1
    return kept, blocks


class trace_windows(fft16_case):
    """The window [start, end) of traced butterflies, on the 0.5 input."""

    def run_half(self, answers):
        status, out, err, d = self.run_once(fixture("half", "input.dat").decode(), answers)
        self.assertEqual(status, 0, err)
        self.assertEqual(d.read("cxk.dat"), fixture("half", "cxk.dat"))
        return out

    def test_windows(self):
        untraced = fixture("half", "console.txt").decode()[len(PROMPTS_OFF):]
        cases = [
            # start, end, traced butterflies
            (2, 5, [2, 3, 4]),
            (6, 3, [6, 7]),
            (0, 0, []),
            (5, 5, []),
            (9, 2, []),
            (-1, 4, []),
        ]
        for start, end, traced in cases:
            with self.subTest(start=start, end=end):
                out = self.run_half(answers_window(start, end))
                self.assertTrue(out.startswith(PROMPTS_ON))
                lines = out[len(PROMPTS_ON):].split("\n")
                kept, blocks = strip_traces(lines)
                self.assertEqual(sorted(blocks), traced)
                # Taking the traces out leaves exactly the untraced run.
                self.assertEqual("\n".join(kept), untraced)
                for b in traced:
                    if b in HALF_TRACES:
                        self.assertEqual(blocks[b], HALF_TRACES[b], "butterfly %d" % b)

    def test_rank_line_between_butterflies_3_and_4(self):
        lines = self.run_half(answers_window(2, 5)).split("\n")
        k = lines.index("butterfly: 3")
        self.assertEqual(lines[k + 16:k + 18], ["rank = 1", "butterfly: 4"])

    def test_answer_2_asks_no_window_and_traces_nothing(self):
        self.assertEqual(self.run_half("2\ninput.dat\nspectrum.dat\n"),
                         fixture("half", "console.txt").decode())


ZERO = (0, 0)


class input_and_result_forms(fft16_case):
    """Quantisation of the input file and the three forms of the spectrum."""

    def test_quantiser_examples_in_the_trace_files(self):
        pairs = [(1.0, 0.25), (-0.5, -1.0), (1.5, 0), (0.5, 0.0)] + [ZERO] * 12
        xin = ["32767", "8192", "-16384", "-32768", "49152", "0", "16384", "0"] + ["0"] * 24
        inorder = ["7fff", "2000", "c000", "8000", "c000", "0", "4000", "0"] + ["0"] * 24
        status, _, err, d = self.run_once(samples_text(pairs), answers_off())
        self.assertEqual(status, 0, err)
        self.assertEqual(d.read("xin.dat").decode(), "".join(v + "\n" for v in xin))
        self.assertEqual(d.read("inorder_trace_input.dat").decode(),
                         "".join(v + "\\h\n" for v in inorder))

    def test_layouts_give_identical_files(self):
        # A few values of each sign and size; the files of every layout must
        # equal those of the plain two-a-line layout, byte for byte.
        pairs = [(0.5, -0.25), (1.0, -1.0), (0.125, 0.75), (-0.3, 0.3)] * 4
        base = samples_text(pairs)
        layouts = {
            "one a line": samples_text(pairs, 1),
            "all on one line, no line end": samples_text(pairs, 32).rstrip("\n"),
            "tabs and blank lines": "\n\n" + samples_text(pairs, 4).replace(" ", "\t"),
            "numbers after the 32nd": base + "7 -0.5 not-a-number\n1e99\n",
        }
        names = FIXED_NAMES + ["spectrum.dat"]
        status, out_ref, err, d = self.run_once(base, answers_off())
        self.assertEqual(status, 0, err)
        ref = {name: d.read(name) for name in names}
        for label, text in layouts.items():
            with self.subTest(layout=label):
                status, out, err, d = self.run_once(text, answers_off())
                self.assertEqual(status, 0, err)
                self.assertEqual(out, out_ref)
                for name in names:
                    self.assertEqual(d.read(name), ref[name], name)

    def test_spectrum_shows_the_fixed_point_value(self):
        # A constant passes the transform exactly into bin 0: 0.3 quantises to
        # 9830, written 0.299988 (not 0.300000); 256/32768 = 0.0078125 is an
        # exact half at the seventh decimal and is written 0.007813.
        status, out, err, d = self.run_once(samples_text([(0.3, 0.0078125)] * 16), answers_off())
        self.assertEqual(status, 0, err)
        self.assertEqual(d.read("spectrum.dat").decode(),
                         "0.299988\n0.007813\n" + "0.000000\n" * 30)
        self.assertEqual(d.read("cxk.dat").decode(), "9830\n256\n" + "0\n" * 30)
        self.assertTrue(out.endswith("cxk.dat\n2666, 100\n" + "0, 0\n" * 15))


class bad_input_file(fft16_case):
    """A file that does not hold 32 usable numbers ends the run before any
    fixed-name file is touched."""

    def test_bad_files(self):
        good = [str(v) for v in [0.5, 0.0] * 16]

        def with_value(index, text):
            values = list(good)
            values[index] = text
            return " ".join(values) + "\n"

        cases = [
            # file text, words the message must hold
            (" ".join(good[:31]) + "\n", ["sample 15, imaginary part", "missing"]),
            ("", ["sample 0, real part", "missing"]),
            (with_value(7, "abc"), ["sample 3, imaginary part", '"abc"', "not a decimal number"]),
            (with_value(4, "0,5"), ["sample 2, real part", '"0,5"']),
            (with_value(0, "inf"), ["sample 0, real part", '"inf"']),
            (with_value(1, "nan"), ["sample 0, imaginary part", '"nan"']),
            (with_value(10, "1e39"), ["sample 5, real part", "out of range"]),
            (with_value(30, "65536"), ["sample 15, real part", "out of range"]),
            (with_value(31, "-65536.5"), ["sample 15, imaginary part", "out of range"]),
        ]
        for text, words in cases:
            with self.subTest(words=words[0]):
                status, out, err, d = self.run_once(text, answers_off(), {"xin.dat": "kept\n"})
                self.assertEqual(status, 255)
                for w in words:
                    self.assertIn(w, err)
                self.assertEqual(out, PROMPTS_OFF)
                self.assertEqual(d.listing(), ["input.dat", "spectrum.dat", "xin.dat"])
                self.assertEqual(d.read("xin.dat"), b"kept\n")

    def test_largest_magnitude_is_accepted(self):
        # 65535.99 is the largest magnitude below the limit; it runs to the end.
        status, _, err, d = self.run_once(samples_text([(65535.99, -65535.99)] + [ZERO] * 15),
                                     answers_off())
        self.assertEqual(status, 0, err)
        # The single-precision value is 65535.98828125 (steps of 2^-8 there);
        # times 2^15 it is exactly 0xfffffd << 7 = 0x7ffffe80 = 2147483264:
        # whole in "xin.dat", its low 16 bits in the hex file (fe80; the
        # negative 0x80000180 gives 180).
        self.assertEqual(d.read("xin.dat").decode().split("\n")[:2],
                         ["2147483264", "-2147483264"])
        self.assertEqual(d.read("inorder_trace_input.dat").decode().split("\n")[:2],
                         ["fe80\\h", "180\\h"])


class unwritable_and_missing_files(fft16_case):

    def test_fixed_names_that_cannot_be_created(self):
        # Directories in the way of every fixed name: creating them fails even
        # for root. The user's file and the console are still complete.
        d = self.new_dir({"input.dat": fixture("half", "input.dat")})
        for name in FIXED_NAMES:
            os.mkdir(os.path.join(d.path, name))
        status, out, err = d.run(answers_off())
        self.assertEqual(status, 255)
        self.assertEqual(out, fixture("half", "console.txt").decode())
        self.assertEqual(d.read("spectrum.dat"), fixture("half", "spectrum.dat"))
        for name in FIXED_NAMES:
            self.assertIn('"%s"' % name, err)

    def test_missing_input_file(self):
        d = self.new_dir()
        status, out, err = d.run("0\nnosuch.dat\nspectrum.dat\n")
        self.assertEqual(status, 255)
        self.assertEqual(out, "butterfly tracing on/off (1/0): input file name: "
                              "fail on input file openfile name: nosuch.dat")
        self.assertEqual(d.listing(), [])


def main():
    global FFT16, FIXTURES
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    FFT16, FIXTURES = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:], verbosity=2)


if __name__ == "__main__":
    main()
