#!/usr/bin/env python3
"""Faults of the tools beside fft16, end to end: fft-vectors, fft-accuracy,
fft-search and fft-compare run as built, in a temporary directory, one row per attack. Each
row checks the exit status (never a signal, never an abort), the message, and
what is left on disk: every earlier file as it was, no temporary, nothing
half-written.

Usage: tool_faults.py FFT_VECTORS FFT_ACCURACY FFT_SEARCH FFT_COMPARE [unittest arguments...]
(FFT16_SANITIZED=1 in the environment: the binaries are built with the
sanitizers, which need more address space than the memory rows allow.)
"""

import os
import resource
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

TOOLS = {}
OLD = b"from an earlier run\n"


def tree(path):
    """Every entry below path, hidden ones too: its kind and its bytes."""
    out = {}
    for root, dirs, files in os.walk(path):
        for name in dirs + files:
            p = os.path.join(root, name)
            rel = os.path.relpath(p, path)
            if os.path.isdir(p):
                out[rel] = "dir"
            elif os.path.isfile(p):
                with open(p, "rb") as f:
                    out[rel] = f.read()
            else:
                out[rel] = "special"
    return out


def sanitized():
    return bool(os.environ.get("FFT16_SANITIZED"))


class scratch:
    """A working directory holding the given files."""

    def __init__(self, test, files=None):
        self.path = tempfile.mkdtemp(prefix="fft-tool-fault-")
        test.addCleanup(shutil.rmtree, self.path)
        for name, data in (files or {}).items():
            self.put(name, data)

    def put(self, name, data):
        with open(self.at(name), "wb") as f:
            f.write(data if isinstance(data, bytes) else data.encode())

    def at(self, *parts):
        return os.path.join(self.path, *parts)

    def run(self, tool, *args, limits=None, timeout=600):
        """The tool with these arguments and resource limits, standard input
        closed; SIGXFSZ and SIGPIPE as a shell leaves them (their defaults)."""
        def apply_limits():
            for which, value in (limits or {}).items():
                resource.setrlimit(which, (value, value))
        return subprocess.run([TOOLS[tool], *args], cwd=self.path, capture_output=True, text=True,
                              stdin=subprocess.DEVNULL, timeout=timeout, preexec_fn=apply_limits,
                              restore_signals=True)


class fault_case(unittest.TestCase):

    def assert_refused(self, d, before, r, status, words):
        """The status and the message; every file as it was."""
        self.assertEqual(r.returncode, status, r.stderr)
        for w in words:
            self.assertIn(w, r.stderr)
        self.assertEqual(tree(d.path), before)


def dotted_keys(levels):
    return "[datapath]\n" + "a." * (levels - 2) + "b = 1\n"


class configuration_files(fault_case):
    """A configuration file the model cannot take is refused with the line
    and the reason (status 2, nothing written), however deep or large: the
    text is measured before the TOML library reads it."""

    CASES = [
        # what, the file's bytes, words of the message
        ("50,000 dotted key levels", dotted_keys(50000), ["deep.toml:2: nests deeper than 32 levels"]),
        ("a table name of 30,000 parts", "\n[" + "a." * 30000 + "b]\n", ["deep.toml:2: nests deeper than 32"]),
        ("100,000 nested arrays", "[datapath]\nscaling = " + "[" * 100000 + "]" * 100000 + "\n",
         ["deep.toml:2: nests deeper than 32"]),
        ("100,000 nested inline tables", "[datapath]\nx = " + "{a = " * 100000 + "1" + "}" * 100000 + "\n",
         ["deep.toml:2: nests deeper than 32"]),
        ("33 levels, one beyond the limit", dotted_keys(33), ["deep.toml:2: nests deeper than 32 levels"]),
        ("32 levels: read, and no field", dotted_keys(32), ["deep.toml:2: \"a\" is no field of [datapath]"]),
        ("two megabytes", "[datapath]\n" + "#" * (2 << 20) + "\n", ["deep.toml is larger than 1 MiB"]),
        ("binary bytes", bytes(range(256)) * 16, ["deep.toml:1: not a TOML file"]),
        # characters the TOML library's test for Unicode white space takes
        # into code it marks unreachable (found by datapath_toml_fuzz)
        ("U+FCFF before a table", "\ufcff[datapath]\n",
         ["deep.toml:1: not a TOML file: a character that is not ASCII outside a string or a comment"]),
        ("U+00A1 in a key", "[datapath]\npoints\u00a1 = 16\n", ["deep.toml:2: not a TOML file: a character"]),
    ]

    def test_refused_by_every_tool_that_reads_one(self):
        for what, text, words in self.CASES:
            for tool, args in [("fft-vectors", ["--config", "deep.toml", "--stimulus", "dc", "--out", "set"]),
                               ("fft-accuracy", ["deep.toml", "--frames", "2"])]:
                with self.subTest(what, tool=tool):
                    d = scratch(self, {"deep.toml": text})
                    before = tree(d.path)
                    self.assert_refused(d, before, d.run(tool, *args), 2, words)

    def test_files_that_are_no_text(self):
        d = scratch(self)
        os.mkdir(d.at("dir.toml"))
        before = tree(d.path)
        for name, words in [("/dev/zero", ["/dev/zero is larger than 1 MiB"]),
                            ("dir.toml", ["cannot read the configuration file dir.toml"])]:
            with self.subTest(name):
                self.assert_refused(d, before, d.run("fft-accuracy", name, "--frames", "2"), 2, words)


class memory(fault_case):
    """Memory running out in any thread of a run, the progress bar's worker
    and the measuring pool included, ends it with status 1 and "out of
    memory", every earlier file as it was; never an abort."""

    MB = 1 << 20

    def setUp(self):
        if sanitized():
            self.skipTest("the sanitizers reserve more address space than the limits here")

    def test_out_of_memory(self):
        for tool, args in [("fft-accuracy", ["--points", "4096", "--frames", "1000", "default"]),
                           ("fft-search", ["--target", "60", "--points", "4096", "--frames", "1000"])]:
            with self.subTest(tool):
                d = scratch(self, {"figures.json": OLD})
                before = tree(d.path)
                r = d.run(tool, *args, "--json", "figures.json", "--quiet", limits={resource.RLIMIT_AS: 100 * self.MB})
                self.assert_refused(d, before, r, 1, [tool + ": out of memory: fewer --frames need less"])

    def test_every_limit_ends_in_the_figures_or_a_refusal(self):
        # Memory can run out at any point of the frames, the measuring or
        # the files: at each limit the run either writes its figures or says
        # so, never a crash (a signal, a negative status).
        for tool, args in [("fft-accuracy", ["--points", "4096", "--frames", "300", "default", "--threads", "3",
                                             "--report", "page.html"]),
                           ("fft-search", ["--target", "60", "--points", "1024", "--frames", "100", "--widths",
                                           "12-14", "--threads", "3", "--plot", "page.svg"])]:
            for mb in (24, 32, 40, 48, 64, 96, 128):
                with self.subTest(tool, limit_mb=mb):
                    d = scratch(self, {"figures.json": OLD})
                    before = tree(d.path)
                    r = d.run(tool, *args, "--json", "figures.json", "--quiet", limits={resource.RLIMIT_AS: mb * self.MB})
                    self.assertIn(r.returncode, (0, 1), r.stderr)
                    if r.returncode == 1:
                        self.assert_refused(d, before, r, 1, ["out of memory"])
                    else:
                        self.assertEqual(sorted(os.listdir(d.path)), ["figures.json", args[-1]])
                        self.assertNotEqual(open(d.at("figures.json"), "rb").read(), OLD)


class unwritable_outputs(fault_case):
    """A file past the file size limit (ulimit -f, SIGXFSZ at its default) or
    a standard output whose reader has gone (SIGPIPE at its default) is a
    write that failed: status 1 and the file named, its temporary removed,
    the earlier file as it was; never a death by the signal."""

    CASES = [
        # tool, arguments, the files it writes, words of the message
        ("fft-accuracy", ["default", "--frames", "4", "--json", "figures.json", "--report", "page.html"],
         ["figures.json", "page.html"], ["fft-accuracy: cannot write figures.json: File too large"]),
        ("fft-search", ["--target", "60", "--widths", "12-13", "--frames", "4", "--plot", "plot.svg", "--json",
                        "figures.json"], ["plot.svg", "figures.json"],
         ["fft-search: cannot write plot.svg: File too large"]),
        ("fft-vectors", ["--stimulus", "random", "--frames", "300", "--out", "set", "--report", "page.svg"],
         ["set", "page.svg"], ["File too large"]),
    ]

    def test_files_past_the_file_size_limit(self):
        for tool, args, files, words in self.CASES:
            with self.subTest(tool):
                d = scratch(self, {name: OLD for name in files if "." in name})
                before = tree(d.path)
                r = d.run(tool, *args, "--quiet", limits={resource.RLIMIT_FSIZE: 1000})
                self.assert_refused(d, before, r, 1, words)

    def test_standard_output_whose_reader_has_gone(self):
        # The figures are written all the same; the status says the table
        # was not.
        for tool, args, files, _ in self.CASES[:2]:
            with self.subTest(tool):
                d = scratch(self)
                reader, writer = os.pipe()
                os.close(reader)
                try:
                    r = subprocess.run([TOOLS[tool], *args, "--quiet"], cwd=d.path, stdout=writer,
                                       stderr=subprocess.PIPE, stdin=subprocess.DEVNULL, text=True, timeout=600)
                finally:
                    os.close(writer)
                self.assertEqual(r.returncode, 1, r.stderr)
                self.assertIn(tool + ": cannot write standard output", r.stderr)
                self.assertEqual(sorted(os.listdir(d.path)), sorted(files))


class signals(fault_case):
    """SIGINT, SIGTERM and SIGHUP stop a design tool while it measures: 128 +
    the signal, a message, every earlier file as it was."""

    def test_while_measuring(self):
        long_runs = {"fft-accuracy": ["--points", "4096", "--frames", "100000", "default", "--json", "figures.json"],
                     "fft-search": ["--target", "60", "--points", "4096", "--frames", "100000", "--json",
                                    "figures.json"]}
        for tool, args in long_runs.items():
            for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
                with self.subTest(tool, signal=sig.name):
                    d = scratch(self, {"figures.json": OLD})
                    before = tree(d.path)
                    p = subprocess.Popen([TOOLS[tool], *args, "--quiet"], cwd=d.path, stdout=subprocess.PIPE,
                                         stderr=subprocess.PIPE, stdin=subprocess.DEVNULL, text=True)
                    time.sleep(0.5)
                    p.send_signal(sig)
                    out, err = p.communicate(timeout=60)
                    self.assertEqual(p.returncode, 128 + sig, err)
                    self.assertIn(tool + ": interrupted", err)
                    self.assertEqual(out, "")
                    self.assertEqual(tree(d.path), before)


class temporaries(fault_case):
    """The temporaries a killed run left beside a file are removed by the next
    run that writes the file, once their process has ended; a live run's,
    and names of any other form, stay."""

    def test_removed_once_their_process_has_ended(self):
        ended = subprocess.Popen(["true"])
        ended.wait()
        dead, live = ended.pid, os.getpid()
        for tool, args, files in [
                ("fft-accuracy", ["default", "--frames", "2", "--json", "figures.json", "--report", "page.html"],
                 ["figures.json", "page.html"]),
                ("fft-search", ["--target", "60", "--widths", "12", "--frames", "2", "--plot", "plot.svg"],
                 ["plot.svg"])]:
            with self.subTest(tool):
                stale = [".%s.fft16-%d-%d" % (f, dead, k) for k, f in enumerate(files)]
                kept = [".%s.fft16-%d-0" % (files[0], live), ".%s.fft16-%d-x" % (files[0], dead)]
                d = scratch(self, {name: OLD for name in stale + kept})
                r = d.run(tool, *args, "--quiet")
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertEqual(sorted(os.listdir(d.path)), sorted(files + kept))


class option_values(fault_case):
    """An option value that is no number in range, no finite number or an
    empty name is a usage error in every tool: status 2, the parser's
    message, nothing written. A long value is shown by its start."""

    SET = ["--stimulus", "dc", "--frames", "2", "--out", "set"]
    SEARCH = ["--target", "60", "--widths", "12", "--frames", "2"]
    CASES = [
        # tool, arguments, words of the message
        ("fft-search", ["--target", "nan", "--widths", "12"], '"nan" is not a finite decimal number'),
        ("fft-search", ["--target", "inf", "--widths", "12"], '"inf" is not a finite decimal number'),
        ("fft-search", ["--target", "1e999", "--widths", "12"], '"1e999" is not a finite decimal number'),
        ("fft-search", SEARCH + ["--amplitude", "nan"], '"nan" is not a finite decimal number'),
        ("fft-search", SEARCH + ["--plot", ""], "--plot: an empty name names no file"),
        ("fft-search", SEARCH + ["--json", ""], "--json: an empty name names no file"),
        ("fft-accuracy", ["default", "--json", ""], "--json: an empty name names no file"),
        ("fft-accuracy", ["default", "--report", ""], "--report: an empty name names no file"),
        ("fft-accuracy", ["default", "--amplitude", "nan"], '"nan" is not a finite decimal number'),
        ("fft-accuracy", ["default", "--seed", "-1"], '"-1" is not a whole number'),
        ("fft-accuracy", ["default", "--seed", "18446744073709551616"], "is not a whole number"),
        ("fft-accuracy", ["default", "--frames", "1e3"], '"1e3" is not a whole number'),
        ("fft-accuracy", ["default", "--threads", "-1"], '"-1" is not a whole number'),
        ("fft-vectors", SET + ["--amplitude", "nan"], '"nan" is not a finite decimal number'),
        ("fft-vectors", SET + ["--threads", "-1"], '"-1" is not a whole number'),
        ("fft-compare", ["set", "set/output.hex", "--frames", "-1"], '"-1" is not a whole number'),
        ("fft-compare", ["set", "set/output.hex", "--frames", "nan"], '"nan" is not a whole number'),
        # long values and empty ones, by their start
        ("fft-vectors", SET + ["--scaling", ",".join(["2"] * 50000)],
         "scaling: the schedule 2,2,2,2,2,2,... has 50000 shifts, but 16 points have 2 ranks"),
        ("fft-vectors", SET + ["--config", "long.toml"],
         "long.toml:2: scaling: the schedule 2,2,2,2,2,2,... has 200000 shifts, but 16 points have 2 ranks"),
        ("fft-vectors", SET + ["--scaling", "2;" * 50000],
         '"' + "2;" * 16 + '..." (100000 characters): a schedule is shifts separated by commas'),
        ("fft-vectors", SET + ["--points", "4" * 1000], '"' + "4" * 32 + '..." (1000 characters) is not a point count'),
        ("fft-accuracy", ["default", "--seed", "7" * 1000], '"' + "7" * 32 + '..." (1000 characters) is not a whole'),
        ("fft-accuracy", ["empty.toml"], "empty.toml:2: scaling: the schedule is empty, but 16 points have 2 ranks"),
    ]

    def test_refused(self):
        for tool, args, words in self.CASES:
            with self.subTest(tool=tool, args=" ".join(args)[:60]):
                d = scratch(self, {"empty.toml": "[datapath]\nscaling = []\n",
                                   "long.toml": "[datapath]\nscaling = [%s]\n" % ", ".join(["2"] * 200000)})
                if tool == "fft-compare":
                    self.assertEqual(d.run("fft-vectors", *self.SET, "--quiet").returncode, 0)
                before = tree(d.path)
                r = d.run(tool, *args)
                self.assert_refused(d, before, r, 2, [words])
                self.assertLess(len(r.stderr), 2000)

    def test_a_number_too_small_for_a_double_is_its_nearest(self):
        # 1e-400 is a finite decimal number: it reads as 0, as the C library reads it.
        d = scratch(self)
        r = d.run("fft-vectors", *self.SET, "--amplitude", "1e-400", "--quiet")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn('"amplitude": 0', open(d.at("set", "summary.json")).read())
        r = d.run("fft-search", *self.SEARCH[2:], "--target", "1e-400", "--quiet")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("the fewest bits for 0 dB SQNR", r.stdout)


if __name__ == "__main__":
    if len(sys.argv) < 5:
        sys.exit(__doc__)
    for name, path in zip(["fft-vectors", "fft-accuracy", "fft-search", "fft-compare"], sys.argv[1:5]):
        TOOLS[name] = os.path.abspath(path)
    unittest.main(argv=[sys.argv[0]] + sys.argv[5:], verbosity=2)
