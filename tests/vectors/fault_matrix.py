#!/usr/bin/env python3
"""Faults of fft-vectors, end to end: the real binary in a temporary
directory, one row per attack. Each row checks the exit status, the message
and everything left on disk: an earlier set and an earlier report page are
byte for byte as they were, and no temporary or lock file remains, unless
the run succeeded, and then its set is whole.

Usage: fault_matrix.py FFT16_VECTORS [unittest arguments...]
(FFT16_SANITIZED=1 in the environment: the binary is built with the
sanitizers, which need more address space than the memory test allows.)
"""

import fcntl
import hashlib
import json
import os
import resource
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

from needed_tools import tool

VECTORS = ""
FRAMES = " ".join(["0.25", "-0.125"] * 16) + "\n"  # one frame of the input grammar


def tree(path):
    """Every entry below path, hidden ones too: its kind, and its bytes or link."""
    out = {}
    for root, dirs, files in os.walk(path):
        for name in dirs + files:
            p = os.path.join(root, name)
            rel = os.path.relpath(p, path)
            if os.path.islink(p):
                out[rel] = ("link", os.readlink(p))
            elif os.path.isdir(p):
                out[rel] = ("dir", oct(os.stat(p).st_mode & 0o7777))
            else:
                with open(p, "rb") as f:
                    out[rel] = ("file", f.read())
    return out


class scratch:
    """A working directory with an input file, an earlier set in out/ and an
    earlier report page, as a user has them before the run under test."""

    def __init__(self, test):
        self.path = tempfile.mkdtemp(prefix="fft16-vectors-fault-")
        test.addCleanup(self.remove)
        self.put("f.dat", FRAMES)
        r = self.run("--input", "f.dat", "--out", "out", "--report", "page.svg")
        test.assertEqual(r.returncode, 0, r.stderr)

    def remove(self):
        for root, dirs, _ in os.walk(self.path):
            for d in dirs:
                os.chmod(os.path.join(root, d), 0o700)
        shutil.rmtree(self.path)

    def put(self, name, text):
        with open(os.path.join(self.path, name), "w") as f:
            f.write(text)

    def at(self, *parts):
        return os.path.join(self.path, *parts)

    def run(self, *args, limits=None, timeout=600):
        def apply_limits():
            # SIGXFSZ at its default, as a shell leaves it: the run itself
            # must turn a write past the file size limit into a failure.
            for which, value in (limits or {}).items():
                resource.setrlimit(which, (value, value))
        return subprocess.run([VECTORS, "--quiet", *args], cwd=self.path, capture_output=True, text=True,
                              stdin=subprocess.DEVNULL, timeout=timeout, preexec_fn=apply_limits)

    def start(self, *args):
        return subprocess.Popen([VECTORS, "--quiet", *args], cwd=self.path, stdout=subprocess.DEVNULL,
                                stderr=subprocess.PIPE, stdin=subprocess.DEVNULL, text=True)

    def wait_for_staging(self, name="out"):
        """Until the run's set directory exists beside out/: it is past its checks."""
        deadline = time.time() + 30
        while time.time() < deadline:
            if any(n.startswith("." + name + ".new-") for n in os.listdir(self.path)):
                return
            time.sleep(0.02)
        raise AssertionError("the run never began its set")


class fault_case(unittest.TestCase):

    def assert_refused(self, d, before, r, status, words):
        self.assertEqual(r.returncode, status, r.stderr)
        for w in words:
            self.assertIn(w, r.stderr)
        self.assertEqual(tree(d.path), before)


class name_clashes(fault_case):
    """A name that reaches the input or another file of the run, by its text,
    a link or a symlink, is refused before anything is written (status 2)."""

    CASES = [
        # what, links to make (name, target, symbolic), arguments, words of the message.
        # A report is named FILE.html or FILE.svg, so the frames here are in
        # f.html (a copy of f.dat) where the report is to meet them.
        ("report is the input", [], ["--input", "f.html", "--report", "f.html"], ["is the input file"]),
        ("report is a symlink to the input", [("link.svg", "f.dat", True)],
         ["--input", "f.dat", "--report", "link.svg"], ["is the input file"]),
        ("report is a hard link of the input", [("hard.svg", "f.dat", False)],
         ["--input", "f.dat", "--report", "hard.svg"], ["is the input file"]),
        ("report through a symlinked folder", [("here", ".", True)],
         ["--input", "f.html", "--report", "here/f.html"], ["is the input file"]),
        ("report is the summary of the set", [], ["--input", "f.dat", "--report", "out/summary.json"],
         ["out/summary.json"]),
        ("report is a symlink into the set", [("s.svg", "out/input.hex", True)],
         ["--input", "f.dat", "--report", "s.svg"], ["is a file of the set"]),
        ("report is the set's directory", [], ["--input", "f.dat", "--out", "v.html", "--report", "v.html"],
         ["is the output directory"]),
        ("report in a folder inside the set", [], ["--input", "f.dat", "--report", "out/sub/page.svg"],
         ["inside the output directory"]),
        ("input is a file of the set", [], ["--input", "out/summary.json", "--report", "page.svg"],
         ["is a file in the output directory"]),
        ("input is a hard link into the set", [("csv.dat", "out/vectors.csv", False)], ["--input", "csv.dat"],
         ["is a file in the output directory"]),
        ("output is the working directory", [], ["--input", "f.dat", "--out", "."], ["working directory"]),
        ("output holds the working directory", [], ["--input", "f.dat", "--out", ".."], ["working directory"]),
    ]

    def test_refused(self):
        for what, links, args, words in self.CASES:
            with self.subTest(what):
                d = scratch(self)
                d.put("f.html", FRAMES)
                for name, target, symbolic in links:
                    if symbolic:
                        os.symlink(target, d.at(name))
                    else:
                        os.link(d.at(target), d.at(name))
                before = tree(d.path)
                if "--out" not in args:
                    args = args + ["--out", "out"]
                self.assert_refused(d, before, d.run(*args), 2, words)


class concurrent_runs(fault_case):
    """Two runs on one set: the second fails naming the holder, or waits its
    turn; never a set mixed of two runs, never a loser that reports success."""

    def test_a_held_lock_names_its_holder(self):
        d = scratch(self)
        with open(d.at(".out.lock"), "w") as lock:
            fcntl.flock(lock, fcntl.LOCK_EX)
            lock.write("31337\n")
            lock.flush()
            before = tree(d.path)
            r = d.run("--stimulus", "random", "--out", "out")
            self.assert_refused(d, before, r, 1, ["is being written by another run, process 31337", "--out"])
            # The report page takes a lock of its own.
            with open(d.at(".page.svg.lock"), "w") as page_lock:
                fcntl.flock(page_lock, fcntl.LOCK_EX)
                r = d.run("--stimulus", "random", "--out", "other", "--report", "page.svg")
                self.assertEqual(r.returncode, 1, r.stderr)
                self.assertIn("--report", r.stderr)
                self.assertFalse(os.path.exists(d.at("other")))

    def test_a_killed_run_never_blocks_the_next(self):
        d = scratch(self)
        p = d.start("--stimulus", "random", "--frames", "100000000", "--force-size", "--out", "out", "--report",
                    "page.svg")
        d.wait_for_staging()
        p.kill()
        p.wait()
        # Its lock file, its set directory and its page are still there ...
        self.assertTrue(any(n.startswith(".out.new-") for n in os.listdir(d.path)))
        r = d.run("--stimulus", "dc", "--frames", "3", "--out", "out", "--report", "page.svg")
        self.assertEqual(r.returncode, 0, r.stderr)
        # ... and the next run clears them.
        self.assertEqual(sorted(os.listdir(d.path)), ["f.dat", "out", "page.svg"])
        self.assertIn('"stimulus": "dc"', open(d.at("out", "summary.json")).read())

    def test_racing_runs_leave_one_whole_set(self):
        # Reference sets of two seeds, made alone; then the two seeds race for
        # one set and one page, ten times.
        refs = {}
        for seed in ("1", "2"):
            d = scratch(self)
            r = d.run("--stimulus", "mix", "--frames", "3000", "--seed", seed, "--out", "out", "--report", "page.svg")
            self.assertEqual(r.returncode, 0, r.stderr)
            refs[seed] = (tree(d.at("out")), open(d.at("page.svg"), "rb").read())
        d = scratch(self)
        for attempt in range(10):
            runs = {seed: d.start("--stimulus", "mix", "--frames", "3000", "--seed", seed, "--out", "out",
                                  "--report", "page.svg") for seed in refs}
            done = {seed: (p.wait(timeout=600), p.stderr.read()) for seed, p in runs.items()}
            winners = [seed for seed, (status, _) in done.items() if status == 0]
            for seed, (status, err) in done.items():
                if status != 0:
                    self.assertEqual(status, 1, err)
                    self.assertIn("being written by another run", err)
            self.assertTrue(winners, done)
            got = (tree(d.at("out")), open(d.at("page.svg"), "rb").read())
            self.assertIn(got, [refs[s] for s in winners], "attempt %d: a set of neither winner" % attempt)
            self.assertEqual(sorted(os.listdir(d.path)), ["f.dat", "out", "page.svg"])


class failed_runs(fault_case):
    """A run that fails, at whatever point, leaves the earlier set and every
    earlier file exactly as they were (status 1)."""

    def test_failures_leave_everything_as_it_was(self):
        cases = [
            # what, setup, arguments, limits, words of the message
            ("a file of the set passes the file size limit while written", None,
             ["--stimulus", "random", "--frames", "20000"], {resource.RLIMIT_FSIZE: 200000}, ["File too large"]),
            ("bad data after good frames", lambda d: d.put("bad.dat", FRAMES * 3 + "0.5 x\n"),
             ["--input", "bad.dat"], {}, ["bad.dat, line 4: frame 3, sample 0, imaginary part"]),
            ("a report frame the batch does not have", None,
             ["--stimulus", "dc", "--frames", "4", "--report-frame", "4"], {}, ["--report-frame 4"]),
            ("a folder of the user's own", lambda d: d.put("out/notes.txt", "mine\n"),
             ["--stimulus", "dc"], {}, ["holds notes.txt"]),
            # fft16 writes files of the names a set holds, and its folder is no set
            ("a folder of fft16's files",
             lambda d: (os.mkdir(d.at("console")), d.put("console/cos1615b.coe", "Component_Name=cos16;\n")),
             ["--stimulus", "dc", "--out", "console"], {}, ["holds cos1615b.coe"]),
            ("a summary.json that cannot be replaced", lambda d: (os.remove(d.at("out", "summary.json")),
                                                                  os.mkdir(d.at("out", "summary.json"))),
             ["--stimulus", "dc"], {}, ["holds summary.json"]),
            ("an output path that is a file", lambda d: d.put("taken", "a file\n"),
             ["--stimulus", "dc", "--out", "taken"], {}, ["taken is not a directory"]),
            ("a report in a missing folder", None,
             ["--stimulus", "dc", "--report", "missing/page.svg"], {}, ["missing"]),
        ]
        for what, setup, args, limits, words in cases:
            with self.subTest(what):
                d = scratch(self)
                if setup:
                    setup(d)
                before = tree(d.path)
                if "--out" not in args:
                    args = args + ["--out", "out"]
                if "--report" not in args:
                    args = args + ["--report", "page.svg"]
                self.assert_refused(d, before, d.run(*args, limits=limits), 1, words)


class signals(fault_case):
    """SIGINT, SIGTERM and SIGHUP stop the run at any stage: 128 + the
    signal, no temporary left, the earlier set and page as they were."""

    def test_every_stage(self):
        frames = ["--stimulus", "random", "--frames", "100000000", "--force-size"]
        sweep = ["--stimulus", "random", "--frames", "1", "--sweep", "--sweep-frames", "4000000000"]
        for stage, args, sig in [("frames", frames, signal.SIGINT), ("frames", frames, signal.SIGTERM),
                                 ("frames", frames, signal.SIGHUP), ("sweep", sweep, signal.SIGINT),
                                 ("sweep", sweep, signal.SIGTERM)]:
            with self.subTest(stage=stage, signal=sig.name):
                d = scratch(self)
                before = tree(d.path)
                p = d.start(*args, "--out", "out", "--report", "page.svg")
                d.wait_for_staging()
                time.sleep(0.5)  # a frame of the sweep takes microseconds: it is well inside it now
                p.send_signal(sig)
                status = p.wait(timeout=60)
                err = p.stderr.read()
                self.assertEqual(status, 128 + sig, err)
                self.assertIn("interrupted", err)
                self.assertEqual(tree(d.path), before)


class memory(fault_case):
    """Memory running out ends the run with status 1 and its message, with
    nothing left of the set it was writing; the frames' figures never need
    more memory for more frames."""

    LIMIT = 60 << 20  # bytes of address space
    # Two threads: the stacks of every core's thread alone would fill the limit.

    def test_out_of_memory(self):
        if os.environ.get("FFT16_SANITIZED"):
            self.skipTest("the sanitizers reserve more address space than the limit")
        d = scratch(self)
        before = tree(d.path)
        # Nothing grows with the frames any more (the figures and the sweep's
        # wait in files), so the limit is below what a run of 4096-point
        # frames with every file needs at any frame count.
        r = d.run("--stimulus", "random", "--frames", "3000", "--points", "4096", "--ranks", "--threads", "1",
                  "--formats", "hex,csv,jsonl,bin", "--out", "out", "--report", "page.svg",
                  limits={resource.RLIMIT_AS: 40 << 20})
        self.assert_refused(d, before, r, 1, ["out of memory", "--no-accuracy"])

    def test_the_figures_of_many_frames_fit(self):
        if os.environ.get("FFT16_SANITIZED"):
            self.skipTest("the sanitizers reserve more address space than the limit")
        d = scratch(self)
        # 600,000 frames' figures are 74 MB: they wait in a file, not in memory.
        r = d.run("--stimulus", "random", "--frames", "600000", "--formats", "hex", "--threads", "2", "--out", "out",
                  "--report", "page.svg", limits={resource.RLIMIT_AS: self.LIMIT})
        self.assertEqual(r.returncode, 0, r.stderr)
        summary = open(d.at("out", "summary.json")).read()
        self.assertIn('"frames": 600000', summary)
        self.assertIn("input.hex", os.listdir(d.at("out")))
        self.assertEqual([n for n in os.listdir(d.at("out")) if n.startswith(".")], [])
        self.assertEqual(sorted(os.listdir(d.path)), ["f.dat", "out", "page.svg"])


    def test_every_limit_ends_in_a_set_or_a_refusal(self):
        if os.environ.get("FFT16_SANITIZED"):
            self.skipTest("the sanitizers reserve more address space than the limit")
        # The workers build every file's bytes, frames.jsonl's records with
        # their figures included, so memory can run out in a worker at any
        # point of a frame: at each limit the run either writes its whole
        # set or says "out of memory" and leaves everything as it was; never
        # a crash (a signal, a negative status).
        for mb in (20, 28, 36, 44, 52, 60, 90):
            with self.subTest(limit_mb=mb):
                d = scratch(self)
                before = tree(d.path)
                r = d.run("--stimulus", "mix", "--frames", "30000", "--points", "64", "--threads", "3",
                          "--formats", "hex,csv,jsonl,bin", "--out", "out", "--report", "page.svg",
                          limits={resource.RLIMIT_AS: mb << 20})
                self.assertIn(r.returncode, (0, 1), r.stderr)
                if r.returncode == 1:
                    self.assert_refused(d, before, r, 1, ["out of memory"])
                else:
                    self.assertIn('"frames": 30000', open(d.at("out", "summary.json")).read())
                    self.assertEqual(sum(1 for _ in open(d.at("out", "frames.jsonl"))), 30000)


def traced_env():
    """The environment of a run under strace: the leak checker of a
    sanitized build cannot work under ptrace and would fail the run."""
    env = dict(os.environ)
    if env.get("FFT16_SANITIZED"):
        env["ASAN_OPTIONS"] = ":".join(filter(None, [env.get("ASAN_OPTIONS", ""), "detect_leaks=0"]))
    return env


def visible(t):
    """A tree without the hidden work files a killed run leaves (its lock,
    its staging directory), which the next run clears."""
    return {k: v for k, v in t.items() if not any(p.startswith(".") for p in k.split(os.sep))}


def whole_set(test, d, stimulus):
    """out/ is a set of `stimulus`, every file as its manifest says, and
    page.svg shows its page."""
    with open(d.at("out", "manifest.json")) as f:
        manifest = json.load(f)
    for e in manifest["files"]:
        with open(d.at("out", e["name"]), "rb") as f:
            data = f.read()
        test.assertEqual((len(data), hashlib.sha256(data).hexdigest()), (e["bytes"], e["sha256"]), e["name"])
    test.assertIn("page.svg", [e["name"] for e in manifest["files"]])
    test.assertEqual(os.readlink(d.at("page.svg")), os.path.join("out", "page.svg"))
    with open(d.at("out", "summary.json")) as f:
        test.assertEqual(json.load(f)["stimulus"], stimulus)


class commits(fault_case):
    """The commit of a set and its page: the page is a file of the set,
    shown beside it by a link into it, so a SIGKILL at any rename of the
    commit leaves the earlier set and page or the new ones, never the new
    set beside the earlier page; --sync puts every file and the directory
    on the disk before the swap, and the swap after it."""

    def test_a_kill_in_each_rename_of_the_commit(self):
        strace = tool("strace")
        # The syscall held 3 s on its way in or out, the link there before the
        # run or not; the run is killed in the hold.
        for syscall in ("rename", "renameat2"):
            for when in ("delay_enter", "delay_exit"):
                for link in (True, False):
                    with self.subTest(syscall=syscall, when=when, link_before=link):
                        d = scratch(self)
                        if not link:
                            os.remove(d.at("page.svg"))
                        earlier = visible(tree(d.path))
                        p = subprocess.Popen([strace, "-f", "-qq", "-o", "/dev/null", "-e", "trace=" + syscall,
                                              "-e", "inject=%s:%s=3000000" % (syscall, when), VECTORS, "--quiet",
                                              "--stimulus", "dc", "--frames", "3", "--out", "out", "--report",
                                              "page.svg"], cwd=d.path, stdin=subprocess.DEVNULL,
                                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=traced_env())
                        # The run's manifest is its last file: the commit's renames follow at once.
                        deadline = time.time() + 60
                        while time.time() < deadline and not any(
                                os.path.exists(d.at(n, "manifest.json")) for n in os.listdir(d.path)
                                if n.startswith(".out.new-")):
                            time.sleep(0.01)
                        time.sleep(1.0)
                        with open("/proc/%d/task/%d/children" % (p.pid, p.pid)) as f:
                            children = [int(c) for c in f.read().split()]
                        # No child: the commit had no such call to hold (the
                        # page in the set through the link made before).
                        for c in children:
                            os.kill(c, signal.SIGKILL)
                        p.wait(timeout=60)
                        now = visible(tree(d.path))
                        if not children or b'"stimulus": "dc"' in now[os.path.join("out", "summary.json")][1]:
                            whole_set(self, d, "dc")
                        else:
                            # The earlier set, and its own page at the link if the link is there.
                            if not link and "page.svg" in now:
                                self.assertEqual(now.pop("page.svg"), ("link", os.path.join("out", "page.svg")))
                                earlier.pop("page.svg", None)
                            self.assertEqual(now, earlier)
                        # The next run clears what the killed one left.
                        r = d.run("--stimulus", "tone", "--frames", "2", "--out", "out", "--report", "page.svg")
                        self.assertEqual(r.returncode, 0, r.stderr)
                        whole_set(self, d, "tone")
                        self.assertEqual(sorted(os.listdir(d.path)), ["f.dat", "out", "page.svg"])

    def test_the_manifest_lists_every_file_as_it_is(self):
        # The digests are taken as the files are written, or from the file
        # where a field is patched after (the word counts of the hex files):
        # every kind of file, on datapaths other than the default, against
        # Python's own SHA-256 of what is on the disk.
        for args in [
                ["--stimulus", "mix", "--frames", "5", "--formats", "hex,csv,jsonl,bin", "--ranks", "--trace",
                 "--report", "page.svg"],
                ["--points", "64", "--scaling", "block-float", "--packing", "split", "--input-width", "19",
                 "--stimulus", "random", "--frames", "7", "--formats", "hex,bin", "--ranks", "--report", "page.html"],
                ["--points", "256", "--input-bits", "18", "--rounding", "convergent", "--overflow", "saturate",
                 "--packing", "im-re", "--order", "digit-reversed", "--input", "f.dat", "--sweep", "--sweep-frames",
                 "3", "--formats", "hex,csv,jsonl"],
        ]:
            with self.subTest(args=" ".join(args)):
                d = scratch(self)
                if "256" in args:
                    d.put("f.dat", " ".join(["0.25", "-0.125"] * 256) + "\n")
                r = d.run(*args, "--threads", "3", "--out", "out")
                self.assertEqual(r.returncode, 0, r.stderr)
                with open(d.at("out", "manifest.json")) as f:
                    manifest = json.load(f)
                listed = {}
                for e in manifest["files"]:
                    with open(d.at("out", e["name"]), "rb") as f:
                        data = f.read()
                    listed[e["name"]] = (e["bytes"], e["sha256"])
                    self.assertEqual((len(data), hashlib.sha256(data).hexdigest()), listed[e["name"]], e["name"])
                self.assertEqual(sorted(listed), sorted(n for n in os.listdir(d.at("out")) if n != "manifest.json"))
                self.assertTrue({"output.hex" if "split" not in args else "output_re.hex", "summary.json",
                                 "vectors.svh"} <= set(listed))

    def test_a_page_of_an_earlier_release_becomes_the_link(self):
        d = scratch(self)
        os.remove(d.at("page.svg"))
        d.put("page.svg", "<svg>the page of an earlier release</svg>\n")
        before = tree(d.path)
        # A failed run leaves it as it was; a run that ends well links it to its set.
        r = d.run("--stimulus", "dc", "--frames", "4", "--report-frame", "9", "--out", "out", "--report", "page.svg")
        self.assert_refused(d, before, r, 1, ["--report-frame 9"])
        r = d.run("--stimulus", "dc", "--frames", "4", "--out", "out", "--report", "page.svg")
        self.assertEqual(r.returncode, 0, r.stderr)
        whole_set(self, d, "dc")

    def test_sync_makes_the_commit_durable(self):
        strace = tool("strace")
        for sync in (True, False):
            with self.subTest(sync=sync):
                d = scratch(self)
                log = d.at("strace.log")
                args = ["--stimulus", "dc", "--frames", "3", "--out", "out", "--report", "page.svg"]
                r = subprocess.run([strace, "-f", "-qq", "-y", "-o", log, "-e", "trace=fsync,fdatasync,renameat2",
                                    VECTORS, "--quiet", *args] + (["--sync"] if sync else []), cwd=d.path,
                                   capture_output=True, text=True, timeout=600, env=traced_env())
                self.assertEqual(r.returncode, 0, r.stderr)
                with open(log) as f:
                    calls = [l.split(None, 1)[1] for l in f if "(" in l and "exited" not in l]
                os.remove(log)
                swap = next(k for k, c in enumerate(calls) if c.startswith("renameat2("))
                synced = [c[c.index("<") + 1:c.index(">")] for c in calls if c.startswith(("fsync(", "fdatasync("))]
                if not sync:
                    self.assertEqual(synced, [])
                    continue
                before = [c[c.index("<") + 1:c.index(">")] for c in calls[:swap] if c.startswith("fsync(")]
                after = [c[c.index("<") + 1:c.index(">")] for c in calls[swap + 1:] if c.startswith("fsync(")]
                staging = os.path.dirname(before[0])
                self.assertEqual(sorted(os.path.basename(p) for p in before if p != staging),
                                 sorted(os.listdir(d.at("out"))))
                self.assertEqual(before[-1], staging)  # the directory after every file in it
                self.assertEqual(after, [os.path.realpath(d.path)])


class option_values(fault_case):
    """Every option value that is not a number in range, or names nothing,
    is a usage error: status 2, the parser's message, nothing created."""

    CASES = [
        (["--amplitude", "nan"], "not a finite decimal number"),
        (["--amplitude", "inf"], "not a finite decimal number"),
        (["--amplitude", "1e999"], "not a finite decimal number"),
        (["--amplitude", "-0.5"], "not in range"),
        (["--amplitude", "0x1p-1"], "not a finite decimal number"),
        (["--seed", "-1"], "not a whole number"),
        (["--seed", "18446744073709551616"], "not a whole number"),
        (["--seed", " 7"], "not a whole number"),
        (["--frames", "-1"], "not a whole number"),
        (["--frames", "0"], "not in range"),
        (["--frames", "1e3"], "not a whole number"),
        (["--sweep-frames", "-1"], "not a whole number"),
        (["--report", "r.svg", "--report-frame", "-1"], "not a whole number"),
        (["--input-width", "15"], "not in range"),
        (["--input-width", "33"], "not in range"),
        (["--input-width", "17.5"], "not a whole number"),
        (["--out", ""], "an empty name"),
        (["--report", ""], "an empty name"),
    ]

    def test_refused(self):
        for args, words in self.CASES:
            with self.subTest(args=args):
                d = scratch(self)
                before = tree(d.path)
                full = ["--stimulus", "random"] + args + ([] if "--out" in args else ["--out", "new"])
                self.assert_refused(d, before, d.run(*full), 2, [words])

    def test_help_and_version_that_cannot_be_written(self):
        # A full disk, and a pipe whose reader has gone (SIGPIPE at its default).
        for option in ["--help", "--version"]:
            for target in ["full", "gone"]:
                with self.subTest(option=option, target=target):
                    reader, writer = os.pipe()
                    os.close(reader)
                    with open("/dev/full", "w") as full:
                        r = subprocess.run([VECTORS, option], stdout=full if target == "full" else writer,
                                           stderr=subprocess.PIPE, text=True, timeout=60)
                    os.close(writer)
                    self.assertEqual(r.returncode, 1)
                    self.assertIn("cannot write standard output", r.stderr)


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    VECTORS = os.path.abspath(sys.argv[1])
    unittest.main(argv=[sys.argv[0]] + sys.argv[2:], verbosity=2)
