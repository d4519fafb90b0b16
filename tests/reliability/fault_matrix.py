#!/usr/bin/env python3
"""Bad input and faults, end to end: the real fft16 binary in a temporary
directory, one row per fault. Each row checks the message, the exit status and
the files left behind: a file that was there before is intact, and no file is
created half-written (a file of a failed run is either absent or complete).

Usage: fault_matrix.py FFT16 FIXTURES [unittest arguments...]
"""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True  # no cache files in the source tree
from run_support import fixture, main  # noqa: E402
import run_support  # noqa: E402


FIXED_NAMES = ["xin.dat", "inorder_trace_input.dat", "cos1615b.coe", "sin1615b.coe",
               "trace.dat", "phase.dat", "cxk.dat"]
# Where each complete file of the sixteen-halves run is kept.
HALF_FILES = {
    "xin.dat": ("half", "xin.dat"),
    "inorder_trace_input.dat": ("half", "inorder_trace_input.dat"),
    "cos1615b.coe": ("cos1615b.coe",),
    "sin1615b.coe": ("sin1615b.coe",),
    "trace.dat": ("half", "trace.dat"),
    "phase.dat": ("phase.dat",),
    "cxk.dat": ("half", "cxk.dat"),
    "out.dat": ("half", "spectrum.dat"),
}
OLD = b"from an earlier run\n"

Q_TRACE = "butterfly tracing on/off (1/0): "
Q_START = "start butterfly = "
Q_END = "end butterfly = "
Q_IN = "input file name: "
Q_OUT = "output file name: "


def half_input():
    return fixture("half", "input.dat")


def zeros_with(index, token):
    """32 numbers, all 0 except number `index`, which is `token`."""
    values = ["0"] * 32
    values[index] = token
    return (" ".join(values) + "\n").encode()


class scratch:
    """A temporary working directory holding the given files."""

    def __init__(self, test, files=None):
        self.path = tempfile.mkdtemp(prefix="fft16-fault-")
        test.addCleanup(self.remove)
        for name, data in (files or {}).items():
            self.put(name, data)

    def put(self, name, data):
        with open(os.path.join(self.path, name), "wb") as f:
            f.write(data)

    def remove(self):
        for root, dirs, _ in os.walk(self.path):
            for d in dirs:
                os.chmod(os.path.join(root, d), 0o700)
        shutil.rmtree(self.path)

    def listing(self):
        return sorted(os.listdir(self.path))

    def read(self, name):
        with open(os.path.join(self.path, name), "rb") as f:
            return f.read()

    def run(self, answers, shell_redirect="", cwd=None):
        """Runs fft16 with `answers` on stdin; `shell_redirect` is added to the
        command line of a shell (to close or replace standard streams), and
        "broken pipe" gives it a pipe whose reader has gone."""
        command = ["sh", "-c", 'exec "$0" ' + shell_redirect, run_support.FFT16]
        stdout, reader_gone = subprocess.PIPE, None
        if shell_redirect == "broken pipe":
            command = [run_support.FFT16]
            reader, reader_gone = os.pipe()
            os.close(reader)
            stdout = reader_gone
        try:
            p = subprocess.run(command, input=answers.encode(), stdout=stdout, stderr=subprocess.PIPE,
                               cwd=cwd or self.path, timeout=60)
        finally:
            if reader_gone is not None:
                os.close(reader_gone)
        return (p.returncode, (p.stdout or b"").decode(errors="replace"),
                p.stderr.decode(errors="replace"))


class fault_case(unittest.TestCase):

    def assert_half_files(self, d, names):
        """Every named file is the complete file of the sixteen-halves run."""
        for name in names:
            self.assertEqual(d.read(name), fixture(*HALF_FILES[name]), name)

    def assert_untouched(self, d, expected_listing):
        """Exactly these files, and the earlier run's "cxk.dat" as it was."""
        self.assertEqual(d.listing(), sorted(expected_listing))
        self.assertEqual(d.read("cxk.dat"), OLD)


class number_grammar(fault_case):
    """The input numbers are an optional sign, digits with an optional decimal
    point, and an optional exponent of e or E with an optional sign and digits.
    Accepted tokens are checked by their quantised value in "xin.dat"
    (round(x * 32768), +1.0 held as 32767); everything else is refused."""

    ACCEPTED = [
        # token, value * 32768 rounded, worked by hand
        (".5", 16384),
        ("5.", 163840),
        ("+.5e-3", 16),        # 0.0005 * 32768 = 16.384
        ("1E+2", 3276800),
        ("-0.25", -8192),
        ("1", 32767),          # +1.0 is held as 32767
        ("-1e0", -32768),
        ("25e-3", 819),        # 0.025 * 32768 = 819.2
        ("0000.125", 4096),
        ("-0", 0),
        ("65535.99", 2147483264),  # the largest magnitude below the limit
    ]
    REFUSED = [
        # token, words of the message
        ("0x1p3", "not a decimal number"),
        ("inf", "not a decimal number"),
        ("-inf", "not a decimal number"),
        ("nan", "not a decimal number"),
        ("1e", "not a decimal number"),
        ("1e+", "not a decimal number"),
        ("e5", "not a decimal number"),
        ("--1", "not a decimal number"),
        ("+-1", "not a decimal number"),
        (".", "not a decimal number"),
        ("-.", "not a decimal number"),
        ("1.5.2", "not a decimal number"),
        ("1e2.5", "not a decimal number"),
        ("0x10", "not a decimal number"),
        ("1,5", "not a decimal number"),
        ("1e39", "out of range"),   # finite in the grammar, infinite in single precision
        ("65536", "out of range"),
        ("-65536", "out of range"),
    ]

    def test_accepted(self):
        for token, fixed in self.ACCEPTED:
            with self.subTest(token=token):
                d = scratch(self, {"in.dat": zeros_with(0, token)})
                status, _, err = d.run("0 in.dat out.dat\n")
                self.assertEqual(status, 0, err)
                self.assertEqual(d.read("xin.dat").split(b"\n")[0], str(fixed).encode())

    def test_refused(self):
        for token, words in self.REFUSED:
            with self.subTest(token=token):
                # Number 5 is the imaginary part of sample 2.
                d = scratch(self, {"in.dat": zeros_with(5, token), "cxk.dat": OLD})
                status, out, err = d.run("0 in.dat out.dat\n")
                self.assertEqual(status, 255)
                self.assertEqual(out, Q_TRACE + Q_IN + Q_OUT)
                self.assertIn('sample 2, imaginary part: "%s" is %s' % (token, words), err)
                # The user's file is opened before the samples are read: it is
                # there, empty; no fixed-name file was touched.
                self.assertEqual(d.read("out.dat"), b"")
                self.assert_untouched(d, ["cxk.dat", "in.dat", "out.dat"])

    def test_empty_file(self):
        d = scratch(self, {"in.dat": b""})
        status, _, err = d.run("0 in.dat out.dat\n")
        self.assertEqual(status, 255)
        self.assertIn("sample 0, real part: missing (the file ends after 0 numbers)", err)
        self.assertEqual(d.listing(), ["in.dat", "out.dat"])


class bad_paths(fault_case):
    """Files that cannot be opened end the run before anything is written."""

    def run_paths(self, d, in_name, out_name):
        return d.run("0\n%s\n%s\n" % (in_name, out_name))

    def check_input_refused(self, d, name, shown=None):
        d.put("out.dat", OLD)
        d.put("cxk.dat", OLD)
        before = d.listing()
        status, out, err = self.run_paths(d, name, "out.dat")
        self.assertEqual(status, 255, err)
        self.assertEqual(out, Q_TRACE + Q_IN + "fail on input file openfile name: " + (shown or name))
        self.assert_untouched(d, before)
        self.assertEqual(d.read("out.dat"), OLD)  # the output is opened after the input

    def check_output_refused(self, d, name):
        d.put("in.dat", half_input())
        d.put("cxk.dat", OLD)
        before = d.listing()
        status, out, err = self.run_paths(d, "in.dat", name)
        self.assertEqual(status, 255, err)
        self.assertEqual(out, Q_TRACE + Q_IN + Q_OUT + "fail on output file openfile name: " + name)
        self.assert_untouched(d, before)

    def test_missing_input(self):
        self.check_input_refused(scratch(self), "nosuch.dat")

    def test_unreadable_input(self):
        if os.geteuid() == 0:
            self.skipTest("root reads files whatever their permissions")
        d = scratch(self, {"locked.dat": half_input()})
        os.chmod(os.path.join(d.path, "locked.dat"), 0)
        self.check_input_refused(d, "locked.dat")

    def test_input_that_is_a_directory(self):
        # A directory opens for reading; the first read fails, and that is
        # named as a read error, not as a short file.
        d = scratch(self, {"cxk.dat": OLD})
        os.mkdir(os.path.join(d.path, "samples"))
        status, out, err = self.run_paths(d, "samples", "out.dat")
        self.assertEqual(status, 255)
        self.assertEqual(out, Q_TRACE + Q_IN + Q_OUT)
        self.assertIn("cannot read the input file: Is a directory", err)
        self.assertNotIn("missing", err)
        self.assert_untouched(d, ["cxk.dat", "out.dat", "samples"])
        self.assertEqual(d.read("out.dat"), b"")

    def test_output_in_a_missing_directory(self):
        self.check_output_refused(scratch(self), "nosuch/out.dat")

    def test_output_that_is_a_directory(self):
        d = scratch(self)
        os.mkdir(os.path.join(d.path, "results"))
        self.check_output_refused(d, "results")

    def test_name_with_a_space(self):
        # Names are words: "my input.dat" names "my", which does not exist, and
        # the file that does is left alone.
        d = scratch(self, {"my input.dat": half_input()})
        self.check_input_refused(d, "my input.dat", shown="my")
        self.assertEqual(d.read("my input.dat"), half_input())

    def test_name_of_4096_characters(self):
        # Longer than any path the system takes: refused by the open, and the
        # whole name is shown, not a cut one.
        name = "n" * 4096
        self.check_input_refused(scratch(self), name)

    def test_long_path_is_taken_whole(self):
        # 2000 characters through nested directories: a valid path that no
        # fixed-size name buffer would hold.
        d = scratch(self, {"in.dat": half_input()})
        part = "d" * 199
        rel = os.path.join(*([part] * 10))
        os.makedirs(os.path.join(d.path, rel))
        out_name = rel + "/out.dat"
        self.assertGreater(len(out_name), 2000)
        status, _, err = self.run_paths(d, "in.dat", out_name)
        self.assertEqual(status, 0, err)
        self.assertEqual(d.read(out_name), fixture("half", "spectrum.dat"))


class dialogue_faults(fault_case):
    """No usable answer to a question: named on standard error with its
    question, nothing created, status 255."""

    TRACED = [("1\n", Q_TRACE), ("0\n", Q_START), ("8\n", Q_END), ("in.dat\n", Q_IN),
              ("out.dat\n", Q_OUT)]

    def check_no_answer(self, d, answers, prompts, question, why, redirect=""):
        status, out, err = d.run(answers, redirect)
        self.assertEqual(status, 255)
        self.assertEqual(out, prompts + "\n")
        self.assertIn('no usable answer to "%s": %s; nothing was written' % (question, why), err)
        self.assert_untouched(d, ["cxk.dat", "in.dat"])

    def test_input_ends_at_each_question(self):
        for k, (_, question) in enumerate(self.TRACED):
            with self.subTest(question=question):
                d = scratch(self, {"in.dat": half_input(), "cxk.dat": OLD})
                answers = "".join(a for a, _ in self.TRACED[:k])
                prompts = "".join(q for _, q in self.TRACED[:k + 1])
                self.check_no_answer(d, answers, prompts, question, "the input ended")

    def test_answer_that_is_not_a_number(self):
        for k in range(3):
            for wrong in ["x", "-", "0x", "99999999999"]:
                question = self.TRACED[k][1]
                with self.subTest(question=question, answer=wrong):
                    d = scratch(self, {"in.dat": half_input(), "cxk.dat": OLD})
                    answers = "".join(a for a, _ in self.TRACED[:k]) + wrong + "\nin.dat\nout.dat\n"
                    prompts = "".join(q for _, q in self.TRACED[:k + 1])
                    self.check_no_answer(d, answers, prompts, question, "not a number")

    def test_closed_standard_input(self):
        d = scratch(self, {"in.dat": half_input(), "cxk.dat": OLD})
        self.check_no_answer(d, "", Q_TRACE, Q_TRACE, "the input ended", "<&-")


class bad_content(fault_case):

    def test_binary_input(self):
        # Bytes of every value: refused at the first token, shown without its
        # control bytes.
        d = scratch(self, {"in.dat": bytes(range(256)) * 4, "cxk.dat": OLD})
        status, out, err = d.run("0 in.dat out.dat\n")
        self.assertEqual(status, 255)
        self.assertIn("sample 0, real part:", err)
        self.assertIn("is not a decimal number", err)
        self.assertTrue(all(c == "\n" or " " <= c <= "~" for c in err), repr(err))
        self.assert_untouched(d, ["cxk.dat", "in.dat", "out.dat"])

    def test_non_finite_and_huge_values(self):
        for index, token, words in [(31, "nan", '"nan" is not a decimal number'),
                                    (0, "-1e300", '"-1e300" is out of range'),
                                    (17, "3.4e38", '"3.4e38" is out of range')]:
            with self.subTest(token=token):
                d = scratch(self, {"in.dat": zeros_with(index, token), "cxk.dat": OLD})
                status, _, err = d.run("0 in.dat out.dat\n")
                self.assertEqual(status, 255)
                self.assertIn(words, err)
                self.assert_untouched(d, ["cxk.dat", "in.dat", "out.dat"])


class unwritable_outputs(fault_case):
    """A console or a file that cannot be written: the run goes on, every file
    that could be written is complete, and the status says the run failed."""

    def test_console_full_closed_or_gone(self):
        for console in [">/dev/full", ">&-", "broken pipe"]:
            with self.subTest(console=console):
                d = scratch(self, {"in.dat": half_input()})
                status, _, err = d.run("0 in.dat out.dat\n", console)
                self.assertEqual(status, 255)
                self.assertIn("cannot write standard output", err)
                self.assert_half_files(d, HALF_FILES)

    def test_closed_standard_output_and_error(self):
        # The diagnostics have nowhere to go, but they must not go into the
        # files the run opens (the user's files would otherwise take the two
        # free descriptors).
        d = scratch(self, {"in.dat": half_input()})
        os.mkdir(os.path.join(d.path, "xin.dat"))
        status, _, _ = d.run("0 in.dat out.dat\n", ">&- 2>&-")
        self.assertEqual(status, 255)
        self.assert_half_files(d, set(HALF_FILES) - {"xin.dat"})
        self.assertEqual(d.read("in.dat"), half_input())

    def test_output_file_on_a_full_disk(self):
        d = scratch(self, {"in.dat": half_input()})
        status, out, err = d.run("0 in.dat /dev/full\n")
        self.assertEqual(status, 255)
        self.assertIn("cannot write the output file: No space left on device", err)
        self.assertEqual(out, fixture("half", "console.txt").decode())
        self.assert_half_files(d, FIXED_NAMES)

    def test_working_directory_where_nothing_can_be_created(self):
        # Nothing can be created in /proc, not even by root; the user's files
        # are named by absolute paths elsewhere.
        d = scratch(self, {"in.dat": half_input()})
        status, out, err = d.run("0 %s/in.dat %s/out.dat\n" % (d.path, d.path), cwd="/proc")
        self.assertEqual(status, 255)
        for name in FIXED_NAMES:
            self.assertIn('cannot create "%s"' % name, err)
        self.assertEqual(out, fixture("half", "console.txt").decode())
        self.assertEqual(d.listing(), ["in.dat", "out.dat"])
        self.assert_half_files(d, ["out.dat"])


if __name__ == "__main__":
    main(__doc__, sys.modules[__name__])
