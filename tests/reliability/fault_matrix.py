#!/usr/bin/env python3
"""Bad input and faults, end to end: the real fft16 binary in a temporary
directory, one row per fault. Each row checks the message, the exit status and
the files left behind: a file that was there before is intact, and no file is
created half-written (a file of a failed run is either absent or complete).

Usage: fault_matrix.py FFT16 FIXTURES [unittest arguments...]
"""

import fcntl
import os
import re
import resource
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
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
# The same for the impulse run (its files do not depend on the trace window).
IMPULSE_FILES = {name: ("impulse_trace",) + where[1:] if where[0] == "half" else where
                 for name, where in HALF_FILES.items()}
OLD = b"from an earlier run\n"
# A run's temporaries: hidden, beside the file they replace (".cxk.dat.fft16-4242-0").
TEMPORARY = re.compile(r"^\..+\.fft16-\d+-\d+$")
# The longest file name the dialogue keeps: the system's path limit.
PATH_LIMIT = os.pathconf("/", "PC_PATH_MAX")
NOBODY = 65534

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

    def snapshot(self):
        """Every entry under the directory: a file's bytes and mode, a
        symlink's target."""
        seen = {}
        for root, dirs, files in os.walk(self.path):
            for name in dirs + files:
                path = os.path.join(root, name)
                rel = os.path.relpath(path, self.path)
                if os.path.islink(path):
                    seen[rel] = ("symlink", os.readlink(path))
                elif os.path.isdir(path):
                    seen[rel] = ("directory",)
                else:
                    with open(path, "rb") as f:
                        seen[rel] = ("file", f.read(), os.stat(path).st_mode)
        return seen

    def temporaries(self):
        return [os.path.join(root, name) for root, dirs, files in os.walk(self.path)
                for name in dirs + files if TEMPORARY.match(name)]

    def run(self, answers, shell_redirect="", cwd=None, user=None, limits=None):
        """Runs fft16 with `answers` on stdin; `shell_redirect` is added to the
        command line of a shell (to close or replace standard streams), and
        "broken pipe" gives it a pipe whose reader has gone. `user`: the uid to
        run as (root only); `limits`: resource limits of the run."""
        def child():
            for which, value in (limits or {}).items():
                resource.setrlimit(which, (value, value))
            if user is not None:
                as_user(user)
        command = ["sh", "-c", 'exec "$0" ' + shell_redirect, run_support.FFT16]
        stdout, reader_gone = subprocess.PIPE, None
        if shell_redirect == "broken pipe":
            command = [run_support.FFT16]
            reader, reader_gone = os.pipe()
            os.close(reader)
            stdout = reader_gone
        try:
            p = subprocess.run(command, input=answers.encode(), stdout=stdout, stderr=subprocess.PIPE,
                               cwd=cwd or self.path, timeout=60, preexec_fn=child)
        finally:
            if reader_gone is not None:
                os.close(reader_gone)
        return (p.returncode, (p.stdout or b"").decode(errors="replace"),
                p.stderr.decode(errors="replace"))


def as_user(uid):
    os.setgroups([])
    os.setgid(uid)
    os.setuid(uid)


class fault_case(unittest.TestCase):

    def assert_half_files(self, d, names):
        """Every named file is the complete file of the sixteen-halves run."""
        for name in names:
            self.assertEqual(d.read(name), fixture(*HALF_FILES[name]), name)

    def assert_no_temporaries(self, d):
        self.assertEqual(d.temporaries(), [])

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

    def test_files_past_the_file_size_limit(self):
        # Under ulimit -f a write past the limit fails (SIGXFSZ would end the
        # run with its temporaries left): each file too large for it is named
        # and left as it was, every other one is complete, and so is the
        # console, unless it is a file too.
        limit = 200
        names = FIXED_NAMES + ["out.dat"]
        too_large = [n for n in names if len(fixture(*HALF_FILES[n])) > limit]
        self.assertEqual(sorted(too_large), ["out.dat", "trace.dat"])
        for console in ["", ">console.txt"]:
            with self.subTest(console=console):
                d = scratch(self, {"in.dat": half_input(), **{n: OLD for n in names}})
                status, out, err = d.run("0 in.dat out.dat\n", console, limits={resource.RLIMIT_FSIZE: limit})
                self.assertEqual(status, 255, err)
                self.assertIn('cannot write "trace.dat": File too large', err)
                self.assertIn("cannot write the output file: File too large", err)
                for name in too_large:
                    self.assertEqual(d.read(name), OLD, name)
                self.assert_half_files(d, set(names) - set(too_large))
                self.assert_no_temporaries(d)
                if console:
                    self.assertIn("cannot write standard output", err)
                    self.assertEqual(d.read("console.txt"), fixture("half", "console.txt")[:limit])
                else:
                    self.assertEqual(out, fixture("half", "console.txt").decode())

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


def make_entries(d, entries):
    """("symlink", target, name), ("hardlink", existing, name), ("copy", existing, name)."""
    for kind, source, name in entries:
        path = os.path.join(d.path, name)
        if kind == "symlink":
            os.symlink(source, path)
        elif kind == "hardlink":
            os.link(os.path.join(d.path, source), path)
        else:
            shutil.copyfile(os.path.join(d.path, source), path)


class collisions(fault_case):
    """A name that leads to the input file or to another file of the run, by
    path, hard link or symlink, is refused before anything is opened for
    writing: both names and what collides on standard error, status 255, and
    nothing created or changed (the earlier run's "cxk.dat" and "trace.dat"
    stay, the input is whole)."""

    OUT_IS_IN = 'the output file "%s" is the input file "%s"'
    OUT_IS_FIXED = 'the output file "%s" is the fixed-name file "%s" that the run writes itself'
    IN_IS_FIXED = 'the input file "%s" is the fixed-name file "%s" that the run writes itself'

    CASES = [
        # what the directory holds besides, input answer, output answer, message
        ([], "in.dat", "in.dat", OUT_IS_IN % ("in.dat", "in.dat")),
        ([], "in.dat", "sub/../in.dat", OUT_IS_IN % ("sub/../in.dat", "in.dat")),
        ([], "in.dat", "{dir}/in.dat", OUT_IS_IN % ("{dir}/in.dat", "in.dat")),
        ([("symlink", "in.dat", "link.dat")], "in.dat", "link.dat", OUT_IS_IN % ("link.dat", "in.dat")),
        ([("symlink", "in.dat", "l1"), ("symlink", "l1", "l2")], "in.dat", "l2", OUT_IS_IN % ("l2", "in.dat")),
        ([("hardlink", "in.dat", "hard.dat")], "in.dat", "hard.dat", OUT_IS_IN % ("hard.dat", "in.dat")),
        ([("symlink", "in.dat", "samples")], "samples", "in.dat", OUT_IS_IN % ("in.dat", "samples")),
        ([("symlink", ".", "here")], "in.dat", "here/in.dat", OUT_IS_IN % ("here/in.dat", "in.dat")),
        # The fixed names, whether an earlier run left them or not.
        ([], "in.dat", "xin.dat", OUT_IS_FIXED % ("xin.dat", "xin.dat")),
        ([], "in.dat", "cxk.dat", OUT_IS_FIXED % ("cxk.dat", "cxk.dat")),
        ([], "in.dat", "sub/../trace.dat", OUT_IS_FIXED % ("sub/../trace.dat", "trace.dat")),
        ([], "in.dat", "{dir}/sin1615b.coe", OUT_IS_FIXED % ("{dir}/sin1615b.coe", "sin1615b.coe")),
        ([("symlink", "cxk.dat", "mine.dat")], "in.dat", "mine.dat", OUT_IS_FIXED % ("mine.dat", "cxk.dat")),
        ([("symlink", "phase.dat", "mine.dat")], "in.dat", "mine.dat", OUT_IS_FIXED % ("mine.dat", "phase.dat")),
        ([("hardlink", "trace.dat", "mine.dat")], "in.dat", "mine.dat", OUT_IS_FIXED % ("mine.dat", "trace.dat")),
        # A fixed name that leads to the output file, which does not exist yet.
        ([("symlink", "out.dat", "cos1615b.coe")], "in.dat", "out.dat", OUT_IS_FIXED % ("out.dat", "cos1615b.coe")),
        # The input among the files the run writes.
        ([("copy", "in.dat", "xin.dat")], "xin.dat", "out.dat", IN_IS_FIXED % ("xin.dat", "xin.dat")),
        ([("symlink", "in.dat", "sin1615b.coe")], "in.dat", "out.dat", IN_IS_FIXED % ("in.dat", "sin1615b.coe")),
        ([("hardlink", "in.dat", "inorder_trace_input.dat")], "in.dat", "out.dat",
         IN_IS_FIXED % ("in.dat", "inorder_trace_input.dat")),
        # Two fixed names that are one file: the second would replace the first.
        ([("symlink", "trace.dat", "phase.dat")], "in.dat", "out.dat",
         'the fixed-name files "trace.dat" and "phase.dat" in the working directory are one file'),
    ]

    def test_refused(self):
        for entries, in_name, out_name, message in self.CASES:
            with self.subTest(entries=entries, input=in_name, output=out_name):
                d = scratch(self, {"in.dat": half_input(), "cxk.dat": OLD, "trace.dat": OLD})
                os.mkdir(os.path.join(d.path, "sub"))
                make_entries(d, entries)
                before = d.snapshot()
                answers = "0\n%s\n%s\n" % (in_name, out_name)
                status, out, err = d.run(answers.replace("{dir}", d.path))
                self.assertEqual(status, 255, err)
                self.assertEqual(out, Q_TRACE + Q_IN + Q_OUT + "\n")
                self.assertIn(message.replace("{dir}", d.path), err)
                self.assertIn("nothing was written", err)
                self.assertEqual(d.snapshot(), before)

    def test_files_of_their_own_are_not_refused(self):
        # The same base name in another directory, and devices that several
        # names lead to, are not one file of the run.
        d = scratch(self, {"in.dat": half_input()})
        os.mkdir(os.path.join(d.path, "sub"))
        make_entries(d, [("symlink", "/dev/null", "trace.dat"), ("symlink", "/dev/null", "phase.dat")])
        status, _, err = d.run("0\nin.dat\nsub/cxk.dat\n")
        self.assertEqual(status, 0, err)
        self.assertEqual(d.read("sub/cxk.dat"), fixture("half", "spectrum.dat"))
        self.assert_half_files(d, ["xin.dat", "cxk.dat"])
        self.assertEqual(os.readlink(os.path.join(d.path, "trace.dat")), "/dev/null")
        status, _, err = d.run("0\nin.dat\n/dev/null\n")
        self.assertEqual(status, 0, err)


class output_targets(fault_case):
    """Whatever a name leads to, it is written as an open for writing would
    write it, and whole: through symlinks (which stay symlinks) into the file
    at their end, directly into devices and FIFOs, and otherwise through a
    temporary renamed over the file, which keeps its mode and owner."""

    def test_symlinks_are_written_through(self):
        d = scratch(self, {"in.dat": half_input()})
        os.mkdir(os.path.join(d.path, "sub"))
        d.put("sub/real.dat", OLD)
        os.chmod(os.path.join(d.path, "sub/real.dat"), 0o640)
        d.put("sub/trace_kept.dat", OLD)
        make_entries(d, [("symlink", "sub/real.dat", "out.dat"), ("symlink", "sub/new.dat", "dangling.dat"),
                         ("symlink", "sub/trace_kept.dat", "trace.dat"), ("symlink", "sub/none", "cxk.dat")])
        for out_name, target in [("out.dat", "sub/real.dat"), ("dangling.dat", "sub/new.dat")]:
            with self.subTest(output=out_name):
                status, _, err = d.run("0\nin.dat\n%s\n" % out_name)
                self.assertEqual(status, 0, err)
                self.assertTrue(os.path.islink(os.path.join(d.path, out_name)))
                self.assertEqual(d.read(target), fixture("half", "spectrum.dat"))
                self.assertEqual(d.read("sub/trace_kept.dat"), fixture("half", "trace.dat"))
                self.assertEqual(d.read("sub/none"), fixture("half", "cxk.dat"))
                self.assertEqual(os.readlink(os.path.join(d.path, "trace.dat")), "sub/trace_kept.dat")
        self.assertEqual(os.stat(os.path.join(d.path, "sub/real.dat")).st_mode & 0o777, 0o640)
        self.assert_no_temporaries(d)

    def test_devices_and_fifos_are_written_directly(self):
        d = scratch(self, {"in.dat": half_input()})
        status, out, err = d.run("0\nin.dat\n/dev/stdout\n")
        self.assertEqual(status, 0, err)
        self.assertEqual(out, (fixture("half", "console.txt") + fixture("half", "spectrum.dat")).decode())
        fifo = os.path.join(d.path, "spectrum.fifo")
        os.mkfifo(fifo)
        got = []

        def read_fifo():
            with open(fifo, "rb") as f:
                got.append(f.read())

        reader = threading.Thread(target=read_fifo)
        reader.start()
        status, _, err = d.run("0\nin.dat\nspectrum.fifo\n")
        reader.join(timeout=60)
        self.assertEqual(status, 0, err)
        self.assertEqual(got, [fixture("half", "spectrum.dat")])
        self.assertTrue(os.path.exists(fifo) and not os.path.isfile(fifo))
        self.assert_no_temporaries(d)

    def test_a_failed_run_leaves_the_earlier_files(self):
        # The earlier output file is not truncated before the samples are
        # read, and no fixed-name file is touched.
        d = scratch(self, {"in.dat": zeros_with(3, "nan"), "out.dat": OLD, "cxk.dat": OLD})
        before = d.snapshot()
        status, _, err = d.run("0\nin.dat\nout.dat\n")
        self.assertEqual(status, 255)
        self.assertIn('"nan" is not a decimal number', err)
        self.assertEqual(d.snapshot(), before)

    def test_a_full_disk_leaves_the_earlier_files(self):
        # A small file system of its own, full: a new file needs room beside
        # the one it replaces until the rename, so none fits; each is named as
        # not written, the status says so, and every earlier file stays as it
        # was, none truncated, no temporary left.
        d = scratch(self, {"in.dat": half_input()})
        disk = os.path.join(d.path, "disk")
        os.mkdir(disk)
        mounted = os.getuid() == 0 and subprocess.run(
            ["mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", disk],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0
        if not mounted:
            self.skipTest("no small file system can be mounted here")
        self.addCleanup(subprocess.run, ["umount", disk])
        names = FIXED_NAMES + ["out.dat"]
        for name in names:
            d.put("disk/" + name, OLD)
        d.put("disk/in.dat", half_input())
        try:
            with open(os.path.join(disk, "fill"), "wb") as f:
                while True:
                    f.write(b"\0" * 4096)
                    f.flush()
        except OSError:
            pass
        status, _, err = d.run("0\nin.dat\nout.dat\n", cwd=disk)
        self.assertEqual(status, 255)
        for name in FIXED_NAMES:
            self.assertIn('cannot write "%s": No space left on device' % name, err)
        self.assertIn("cannot write the output file: No space left on device", err)
        for name in names:
            self.assertEqual(d.read("disk/" + name), OLD, name)
        self.assert_no_temporaries(d)

    def test_mode_and_owner_of_a_replaced_file(self):
        d = scratch(self, {"in.dat": half_input(), "out.dat": OLD, "xin.dat": OLD})
        os.chmod(os.path.join(d.path, "out.dat"), 0o604)
        os.chmod(os.path.join(d.path, "xin.dat"), 0o600)
        owner = os.getuid()
        if owner == 0:
            owner = NOBODY
            os.chown(os.path.join(d.path, "out.dat"), NOBODY, NOBODY)
        status, _, err = d.run("0\nin.dat\nout.dat\n")
        self.assertEqual(status, 0, err)
        self.assert_half_files(d, ["out.dat", "xin.dat"])
        st = os.stat(os.path.join(d.path, "out.dat"))
        self.assertEqual((st.st_mode & 0o777, st.st_uid), (0o604, owner))
        self.assertEqual(os.stat(os.path.join(d.path, "xin.dat")).st_mode & 0o777, 0o600)

    def test_a_directory_that_takes_no_temporary(self):
        # "locked/" takes no new file, but "locked/out.dat" may be written: it
        # is written in place, as a plain open would, and only once the
        # spectrum is there (a failed run leaves it as it was). The run goes as
        # a plain user, for whom the directory's permissions hold.
        user = NOBODY if os.getuid() == 0 else None
        for samples, status_wanted, out_wanted in [(half_input(), 0, fixture("half", "spectrum.dat")),
                                                   (zeros_with(0, "x"), 255, OLD)]:
            with self.subTest(status=status_wanted):
                d = scratch(self, {"in.dat": samples})
                locked = os.path.join(d.path, "locked")
                os.mkdir(locked)
                d.put("locked/out.dat", OLD)
                if user is not None:
                    for path in [d.path, os.path.join(locked, "out.dat")]:
                        os.chown(path, user, user)
                    os.chmod(d.path, 0o755)
                os.chmod(locked, 0o555)
                status, _, err = d.run("0\nin.dat\nlocked/out.dat\n", user=user)
                self.assertEqual(status, status_wanted, err)
                self.assertEqual(d.read("locked/out.dat"), out_wanted)
                self.assertEqual(sorted(os.listdir(locked)), ["out.dat"])

    def test_a_file_whose_owner_cannot_be_kept(self):
        # A file of another user that this one may write: replacing it would
        # make it this user's, so it is written in place and stays the other's.
        if os.getuid() != 0:
            self.skipTest("a file of another user is made by root")
        d = scratch(self, {"in.dat": half_input(), "out.dat": OLD})
        os.chown(d.path, NOBODY, NOBODY)
        os.chmod(d.path, 0o755)
        os.chmod(os.path.join(d.path, "out.dat"), 0o666)
        status, _, err = d.run("0\nin.dat\nout.dat\n", user=NOBODY)
        self.assertEqual(status, 0, err)
        self.assertEqual(d.read("out.dat"), fixture("half", "spectrum.dat"))
        self.assertEqual(os.stat(os.path.join(d.path, "out.dat")).st_uid, 0)
        self.assert_no_temporaries(d)


def start(cwd, answers, stdin_open=False, **kw):
    """fft16 in `cwd` with `answers` on a pipe, closed after them unless
    `stdin_open`; standard error is collected."""
    p = subprocess.Popen([run_support.FFT16], cwd=cwd, stdin=subprocess.PIPE,
                         stdout=kw.pop("stdout", subprocess.DEVNULL), stderr=subprocess.PIPE, **kw)
    os.write(p.stdin.fileno(), answers.encode())
    if not stdin_open:
        p.stdin.close()
    return p


def finish(p, timeout=60):
    if p.stdin and not p.stdin.closed:
        p.stdin.close()
    err = p.stderr.read().decode(errors="replace")
    p.stderr.close()
    return p.wait(timeout=timeout), err


class screen_reader:
    """Collects a process's standard output in a thread."""

    def __init__(self, p):
        self.text = b""
        self.thread = threading.Thread(target=self.read, args=(p.stdout,))
        self.thread.start()

    def read(self, stream):
        with stream:
            for chunk in iter(lambda: stream.read1(4096), b""):
                self.text += chunk

    def wait_for(self, text, seconds=20):
        end = time.monotonic() + seconds
        while text not in self.text and time.monotonic() < end:
            time.sleep(0.01)
        return text in self.text


WAITING = "another fft16 run is writing its files in this directory (process %d); waiting for it to finish"


class concurrent_runs(fault_case):
    """Two runs at once cannot mix their files: a second run in the same
    directory waits for the first (and says so, naming it), and every file
    appears whole, so that each set of files holds one run's input and its
    spectrum."""

    CASES = {"half": HALF_FILES, "impulse_trace": IMPULSE_FILES}

    def files_of_one_run(self, d):
        """The case whose files the directory holds, all of them of one run."""
        names = ["xin.dat", "inorder_trace_input.dat", "trace.dat", "cxk.dat"]
        for case, files in self.CASES.items():
            if all(d.read(n) == fixture(*files[n]) for n in names):
                return case
        return None

    def test_paired_runs_in_one_directory(self):
        d = scratch(self, {"a.dat": fixture("half", "input.dat"), "b.dat": fixture("impulse_trace", "input.dat")})
        waited = 0
        for k in range(100):
            a = start(d.path, "0\na.dat\nout_a.dat\n")
            b = start(d.path, "0\nb.dat\nout_b.dat\n")
            (status_a, err_a), (status_b, err_b) = finish(a), finish(b)
            with self.subTest(pair=k):
                self.assertEqual((status_a, status_b), (0, 0), err_a + err_b)
                for err, other in [(err_a, b), (err_b, a)]:
                    if err:
                        self.assertEqual(err, "fft16: " + WAITING % other.pid + "\n")
                        waited += 1
                self.assertEqual(d.read("out_a.dat"), fixture("half", "spectrum.dat"))
                self.assertEqual(d.read("out_b.dat"), fixture("impulse_trace", "spectrum.dat"))
                self.assertIsNotNone(self.files_of_one_run(d), "the fixed-name files are of two runs")
                for name in ["cos1615b.coe", "sin1615b.coe", "phase.dat"]:
                    self.assertEqual(d.read(name), fixture(name))
                self.assert_no_temporaries(d)
        print("\n%d of 200 runs waited for the other" % waited, file=sys.stderr)

    def test_paired_runs_writing_one_output_file(self):
        # From two directories, so no lock keeps them apart: the output file
        # is the spectrum of one run or of the other, never a mixture.
        a = scratch(self, {"in.dat": fixture("half", "input.dat")})
        b = scratch(self, {"in.dat": fixture("impulse_trace", "input.dat")})
        shared = scratch(self)
        out = os.path.join(shared.path, "out.dat")
        spectra = {fixture("half", "spectrum.dat"), fixture("impulse_trace", "spectrum.dat")}
        for k in range(50):
            runs = [start(a.path, "0\nin.dat\n%s\n" % out), start(b.path, "0\nin.dat\n%s\n" % out)]
            with self.subTest(pair=k):
                self.assertEqual([finish(p)[0] for p in runs], [0, 0])
                self.assertIn(shared.read("out.dat"), spectra)
                self.assertEqual(shared.listing(), ["out.dat"])

    def test_a_second_run_waits_for_the_holder(self):
        d = scratch(self, {"in.dat": half_input()})
        held = os.open(d.path, os.O_RDONLY)
        try:
            fcntl.flock(held, fcntl.LOCK_EX)
            p = start(d.path, "0\nin.dat\nout.dat\n")
            message = ("fft16: " + WAITING % os.getpid() + "\n").encode()
            end = time.monotonic() + 20
            err = b""
            while not err.endswith(b"\n") and time.monotonic() < end:
                err += os.read(p.stderr.fileno(), 4096)
            self.assertEqual(err, message)
            time.sleep(0.5)
            self.assertIsNone(p.poll(), "the run did not wait")
            self.assertEqual(d.listing(), ["in.dat"])
        finally:
            os.close(held)
        self.assertEqual(finish(p), (0, ""))
        self.assert_half_files(d, HALF_FILES)

    def test_a_killed_run_leaves_no_lock(self):
        # Killed at the pause, with the lock held: the next run goes at once.
        d = scratch(self, {"in.dat": half_input()})
        p = start(d.path, "0\nin.dat\nout.dat\n", stdin_open=True, stdout=subprocess.PIPE)
        screen = screen_reader(p)
        self.assertTrue(screen.wait_for(b"fixed-point multiplier, shift = 16\n"))
        p.kill()
        finish(p)
        screen.thread.join()
        status, _, err = d.run("0\nin.dat\nout.dat\n")
        self.assertEqual((status, err), (0, ""))
        self.assert_half_files(d, HALF_FILES)
        self.assert_no_temporaries(d)


class interrupts(fault_case):
    """SIGINT, SIGTERM and SIGHUP end the run with status 128 + the signal and
    remove the temporaries: every file is either the earlier one or complete.
    What SIGKILL leaves, the next run removes."""

    def test_signal_while_files_are_being_written(self):
        # The console is a pipe that nobody reads, filled so that the run
        # blocks on the first spectrum line: "cxk.dat" and the output file are
        # then temporaries, and the files before them are complete.
        console = fixture("half", "console.txt")
        ahead = console.index(b"cxk.dat\n") + len(b"cxk.dat\n")
        for sig in [signal.SIGINT, signal.SIGTERM, signal.SIGHUP]:
            with self.subTest(signal=sig.name):
                d = scratch(self, {"in.dat": half_input(), "out.dat": OLD, "cxk.dat": OLD})
                reader, writer = os.pipe()
                try:
                    if fcntl.fcntl(writer, fcntl.F_SETPIPE_SZ, 4096) != 4096:
                        self.skipTest("a pipe of one page cannot be had here")
                    os.write(writer, b"x" * (4096 - ahead))
                    p = start(d.path, "0\nin.dat\nout.dat\n", stdout=writer)
                finally:
                    os.close(writer)
                # The files before cxk.dat pass through temporaries of their
                # own on the way, so the run is blocked only once these two
                # are the temporaries left.
                def open_now():
                    return sorted(os.path.basename(t).split(".fft16-")[0] for t in d.temporaries())
                end = time.monotonic() + 20
                while open_now() != [".cxk.dat", ".out.dat"] and time.monotonic() < end:
                    time.sleep(0.01)
                self.assertEqual(open_now(), [".cxk.dat", ".out.dat"])
                p.send_signal(sig)
                status, err = finish(p)
                os.close(reader)
                self.assertEqual(status, 128 + sig, err)
                self.assert_no_temporaries(d)
                self.assertEqual(d.read("out.dat"), OLD)
                self.assertEqual(d.read("cxk.dat"), OLD)
                self.assert_half_files(d, set(FIXED_NAMES) - {"cxk.dat"})

    def test_the_next_run_removes_what_a_killed_run_left(self):
        # SIGKILL, which no handler sees, while "cxk.dat" and the output file
        # are temporaries (blocked as above): the next run in the directory
        # removes them, since their process no longer exists.
        console = fixture("half", "console.txt")
        ahead = console.index(b"cxk.dat\n") + len(b"cxk.dat\n")
        d = scratch(self, {"in.dat": half_input(), "out.dat": OLD, "cxk.dat": OLD})
        reader, writer = os.pipe()
        try:
            if fcntl.fcntl(writer, fcntl.F_SETPIPE_SZ, 4096) != 4096:
                self.skipTest("a pipe of one page cannot be had here")
            os.write(writer, b"x" * (4096 - ahead))
            p = start(d.path, "0\nin.dat\nout.dat\n", stdout=writer)
        finally:
            os.close(writer)
        end = time.monotonic() + 20
        while len(d.temporaries()) < 2 and time.monotonic() < end:
            time.sleep(0.01)
        p.kill()
        finish(p)
        os.close(reader)
        self.assertEqual(len(d.temporaries()), 2)
        status, _, err = d.run("0\nin.dat\nout.dat\n")
        self.assertEqual((status, err), (0, ""))
        self.assert_no_temporaries(d)
        self.assert_half_files(d, HALF_FILES)

    def test_only_temporaries_of_ended_processes_are_removed(self):
        ended = subprocess.Popen(["true"])
        ended.wait()
        dead, live = ended.pid, os.getpid()
        long_name = "o" * 240 + ".dat"

        def cut(base, pid, counter):  # the temporary's name for a long file name
            tail = ".fft16-%d-%d" % (pid, counter)
            return "." + base[:255 - 1 - len(tail)] + tail

        entries = [
            # name, kind, removed by the next run
            (".xin.dat.fft16-%d-0" % dead, "file", True),
            (".cxk.dat.fft16-%d-17" % dead, "file", True),
            (".out.dat.fft16-%d-1" % dead, "file", True),
            (cut(long_name, dead, 2), "file", True),
            (".xin.dat.fft16-%d-1" % live, "file", False),       # a run still alive
            (".xin.dat.fft16-0%d-0" % dead, "file", False),      # not the form: a leading zero
            (".xin.dat.fft16-%d-0.bak" % dead, "file", False),
            ("xin.dat.fft16-%d-0" % dead, "file", False),        # not hidden
            (".notes.txt.fft16-%d-0" % dead, "file", False),     # of a file the run does not write
            (".trace.dat.fft16-%d-0" % dead, "directory", False),
            (".phase.dat.fft16-%d-0" % dead, "symlink", False),
        ]
        for output in ["out.dat", long_name]:
            with self.subTest(output=output[:12]):
                d = scratch(self, {"in.dat": half_input()})
                for name, kind, _ in entries:
                    path = os.path.join(d.path, name)
                    if kind == "directory":
                        os.mkdir(path)
                    elif kind == "symlink":
                        os.symlink("in.dat", path)
                    else:
                        d.put(name, OLD)
                status, _, err = d.run("0\nin.dat\n%s\n" % output)
                self.assertEqual((status, err), (0, ""))
                kept = [name for name, _, removed in entries
                        if not removed or (name.startswith(".ooo") and output != long_name)]
                expected = FIXED_NAMES + ["in.dat", output] + kept
                if output != "out.dat":
                    expected.append(".out.dat.fft16-%d-1" % dead)
                self.assertEqual(d.listing(), sorted(expected))

    def test_interrupt_at_the_pause(self):
        d = scratch(self, {"in.dat": half_input(), "out.dat": OLD, "trace.dat": OLD})
        p = start(d.path, "0\nin.dat\nout.dat\n", stdin_open=True, stdout=subprocess.PIPE)
        screen = screen_reader(p)
        self.assertTrue(screen.wait_for(b"fixed-point multiplier, shift = 16\n"))
        p.send_signal(signal.SIGINT)
        status, err = finish(p)
        screen.thread.join()
        self.assertEqual(status, 130, err)
        self.assertEqual(d.read("out.dat"), OLD)
        self.assertEqual(d.read("trace.dat"), OLD)
        self.assert_half_files(d, ["xin.dat", "inorder_trace_input.dat", "cos1615b.coe", "sin1615b.coe"])
        self.assert_no_temporaries(d)


def sanitized():
    with open(run_support.FFT16, "rb") as f:
        return b"__asan_init" in f.read()


class memory_limits(fault_case):
    """Under a real address-space limit: an answer line of 300 MB is read in
    constant memory, and an allocation that fails ends the run with status 255
    and "out of memory", its temporaries removed."""

    def setUp(self):
        if sanitized():
            self.skipTest("AddressSanitizer reserves more address space than any limit here")

    def run_limited(self, cwd, answers_in_parts, limit):
        """Runs fft16 under RLIMIT_AS = limit, feeding the parts (bytes, or a
        (bytes, count) repetition) from a thread."""
        def limited():
            resource.setrlimit(resource.RLIMIT_AS, (limit, limit))

        errors = tempfile.TemporaryFile()
        p = subprocess.Popen([run_support.FFT16], cwd=cwd, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                             stderr=errors, preexec_fn=limited)

        def feed():
            try:
                for part in answers_in_parts:
                    data, count = part if isinstance(part, tuple) else (part, 1)
                    for _ in range(count):
                        p.stdin.write(data)
                p.stdin.close()
            except BrokenPipeError:  # the run ended before it read everything
                try:
                    p.stdin.close()
                except BrokenPipeError:
                    pass

        feeder = threading.Thread(target=feed)
        feeder.start()
        out = p.stdout.read()
        p.stdout.close()
        feeder.join()
        status = p.wait()
        errors.seek(0)
        err = errors.read()
        errors.close()
        return status, out.decode(errors="replace"), err.decode(errors="replace")

    def test_an_answer_line_of_300_mb(self):
        mb = 1 << 20
        cut = "a" * PATH_LIMIT + "..."
        cases = [
            # the answers, what the console shows, words of the message
            ([b"0\n", (b"a" * mb, 300), b"\nout.dat\n"],
             Q_TRACE + Q_IN + "fail on input file openfile name: " + cut,
             "the input file name is longer than %d characters" % PATH_LIMIT),
            ([b"0\nin.dat\n", (b"a" * mb, 300), b"\n"],
             Q_TRACE + Q_IN + Q_OUT + "fail on output file openfile name: " + cut,
             "the output file name is longer than %d characters" % PATH_LIMIT),
            ([(b"7" * mb, 300), b"\n"], Q_TRACE + "\n",
             'no usable answer to "%s": not a number' % Q_TRACE),
        ]
        for parts, shown, words in cases:
            with self.subTest(shown=shown[-40:]):
                d = scratch(self, {"in.dat": half_input()})
                status, out, err = self.run_limited(d.path, parts, 64 * mb)
                self.assertEqual(status, 255, err)
                self.assertEqual(out, shown)
                self.assertIn(words, err)
                self.assertEqual(d.listing(), ["in.dat"])

    def test_every_limit_near_the_least_the_run_needs(self):
        # Below some limit the system cannot even load the program (status
        # 127, nothing run); a little above it the run completes. Every limit
        # between, in steps of a page, must end in one of the two or in an
        # "out of memory" with status 255 and no file half-written.
        long_dir = "/".join(["d" * 200] * 12)  # a name that the dialogue must grow a string for
        dialogues = [("0\nin.dat\nout.dat\n", "in.dat", "out.dat"),
                     ("1\n0\n8\n%s/in.dat\n%s/out.dat\n" % (long_dir, long_dir), long_dir + "/in.dat",
                      long_dir + "/out.dat")]
        kb = 1 << 10
        out_of_memory = 0
        for answers, in_name, out_name in dialogues:
            def attempt(limit):
                d = scratch(self)
                os.makedirs(os.path.join(d.path, long_dir))
                d.put(in_name, half_input())
                status, out, err = self.run_limited(d.path, [answers.encode()], limit)
                return d, status, out, err

            least = None
            for limit in range(1024 * kb, 256 * 1024 * kb, 64 * kb):
                if attempt(limit)[1] == 0:
                    least = limit
                    break
            self.assertIsNotNone(least, "no run completed under 256 MB")
            for limit in range(least - 512 * kb, least + 64 * kb, 4 * kb):
                d, status, out, err = attempt(limit)
                with self.subTest(limit=limit, answers=answers[:8]):
                    self.assert_no_temporaries(d)
                    if status == 127:
                        self.assertEqual(out, "")  # the loader's refusal: nothing ran
                        continue
                    self.assertIn(status, [0, 255], err)
                    if status == 255:
                        self.assertIn("fft16: out of memory", err)
                        out_of_memory += 1
                    for name in FIXED_NAMES:
                        if os.path.exists(os.path.join(d.path, name)):
                            self.assertEqual(d.read(name), fixture(*HALF_FILES[name]), name)
                    if os.path.exists(os.path.join(d.path, out_name)):
                        self.assertIn(d.read(out_name), [b"", fixture("half", "spectrum.dat")])
        self.assertGreater(out_of_memory, 0, "no limit ran out of memory inside the run")


class pauses_with_the_pipe_open(fault_case):
    """Key presses for the pauses sent in the same write as the answers are
    taken by the pauses: with the pipe still open, the run completes without
    waiting for the end of input. One key fewer, and the last pause waits."""

    CASES = [
        # answers, pauses: the multiplier announcement, then each traced butterfly
        ("0\nin.dat\nout.dat\n", 1),
        ("1\n1\n3\nin.dat\nout.dat\n", 3),
        ("1\n0\n8\nin.dat\nout.dat\n", 9),
        ("0 in.dat out.dat\n", 1),
    ]

    def test_keys_with_the_answers(self):
        for answers, pauses in self.CASES:
            with self.subTest(answers=answers):
                d = scratch(self, {"in.dat": half_input()})
                p = start(d.path, answers + "\n" * pauses, stdin_open=True)
                try:
                    status = p.wait(timeout=20)
                finally:
                    finish(p)
                self.assertEqual(status, 0)
                self.assert_half_files(d, HALF_FILES)

    def test_one_key_fewer_and_the_last_pause_waits(self):
        for answers, pauses in self.CASES:
            with self.subTest(answers=answers):
                d = scratch(self, {"in.dat": half_input()})
                p = start(d.path, answers + "q" * (pauses - 1), stdin_open=True)
                time.sleep(0.5)
                self.assertIsNone(p.poll(), "the run did not wait at its last pause")
                self.assertEqual(finish(p), (0, ""))
                self.assert_half_files(d, HALF_FILES)


if __name__ == "__main__":
    main(__doc__, sys.modules[__name__])
