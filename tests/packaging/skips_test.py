#!/usr/bin/env python3
"""A machine without a tool, made by hiding it from PATH: the test command's
skip logic names what is missing and passes, and CI=true turns every skip into
a failure. Each case runs the project's own scripts (.ci/run-ctest,
.ci/needs.sh, .ci/install-deps) on something small, never the whole suite.

    skips_test.py SOURCE WORK
"""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

SOURCE = WORK = ""


def path_without(hidden, extra_dirs=()):
    """A PATH that holds every program of this one except those in `hidden`."""
    mirror = tempfile.mkdtemp(prefix="path-", dir=WORK)
    for d in os.environ["PATH"].split(os.pathsep):
        if not os.path.isdir(d):
            continue
        for name in os.listdir(d):
            target = os.path.join(d, name)
            link = os.path.join(mirror, name)
            if name in hidden or os.path.lexists(link) or not os.access(target, os.X_OK) or os.path.isdir(target):
                continue
            os.symlink(target, link)
    return os.pathsep.join([*extra_dirs, mirror])


def env(path, ci):
    e = {k: v for k, v in os.environ.items() if k != "CI"}
    e["PATH"] = path
    if ci:
        e["CI"] = "true"
    return e


def run(args, environment, **kw):
    return subprocess.run(args, env=environment, capture_output=True, text=True, stdin=subprocess.DEVNULL,
                          timeout=300, **kw)


class test_command(unittest.TestCase):
    """ctest through .ci/run-ctest, as .ci/test runs it, on a probe suite."""

    @classmethod
    def setUpClass(cls):
        cls.path = path_without({"verilator"})
        cls.build = os.path.join(WORK, "probe-build")
        shutil.rmtree(cls.build, ignore_errors=True)
        r = run(["cmake", "-S", os.path.join(SOURCE, "tests", "packaging", "probe"), "-B", cls.build,
                 "-DFFT16_SOURCE=" + SOURCE], env(cls.path, False))
        assert r.returncode == 0, r.stdout + r.stderr

    def run_ctest(self, ci):
        return run(["bash", os.path.join(SOURCE, ".ci", "run-ctest"), self.build], env(self.path, ci))

    def test_a_hidden_tool_is_named_and_the_run_passes(self):
        r = self.run_ctest(ci=False)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        self.assertRegex(r.stdout, r"probe\.needs_nothing \.+ +Passed")
        self.assertRegex(r.stdout, r"probe\.needs_verilator \.+\*+Skipped")
        self.assertIn("skipped tests (1), each for a tool that is not installed:\n"
                      "  probe.needs_verilator: needs verilator; install with: sudo apt-get install verilator\n",
                      r.stdout)

    def test_ci_fails_on_the_hidden_tool(self):
        r = self.run_ctest(ci=True)
        self.assertNotEqual(r.returncode, 0)
        self.assertRegex(r.stdout, r"probe\.needs_verilator \.+\*+Failed")
        self.assertIn("probe.needs_verilator: needs verilator, missing in CI", r.stdout)
        self.assertRegex(r.stdout, r"probe\.needs_nothing \.+ +Passed")


class ci_steps(unittest.TestCase):
    """A part of a CI step that needs the hidden tool (.ci/needs.sh)."""

    STEP = 'source "$1/.ci/needs.sh"; if needs demo verilator:verilator; then echo ran; fi; echo after'

    def step(self, ci):
        return run(["bash", "-c", self.STEP, "step", SOURCE], env(path_without({"verilator"}), ci))

    def test_the_part_is_skipped_by_name(self):
        r = self.step(ci=False)
        self.assertEqual((r.returncode, r.stdout),
                         (0, "skipped: demo: needs verilator; install with: sudo apt-get install verilator\nafter\n"))

    def test_ci_fails_the_step(self):
        r = self.step(ci=True)
        self.assertEqual((r.returncode, r.stdout), (1, ""))
        self.assertIn("failed: demo: needs verilator, missing in CI", r.stderr)


class install_deps(unittest.TestCase):
    """.ci/install-deps on lists of its own, where apt-get cannot be run."""

    NO_APT = {"apt-get", "apt-cache", "apt", "sudo"}

    def lists(self, build, tests):
        d = tempfile.mkdtemp(prefix="packages-", dir=WORK)
        with open(os.path.join(d, "build.txt"), "w") as f:
            f.write("# the build\n" + "\n".join(build) + "\n")
        with open(os.path.join(d, "tests.txt"), "w") as f:
            f.write("\n".join(tests) + "\n")
        return d

    def install_deps(self, lists, ci, *args, extra_dirs=()):
        e = env(path_without(self.NO_APT, extra_dirs), ci)
        e["FFT16_PACKAGES_DIR"] = lists
        return run(["bash", os.path.join(SOURCE, ".ci", "install-deps"), *args], e)

    def test_a_missing_test_package_is_named_with_its_command(self):
        lists = self.lists(["coreutils"], ["fft16-no-such-package"])
        r = self.install_deps(lists, False)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        self.assertIn("missing Debian packages of the tests: fft16-no-such-package\n"
                      "  install them with: sudo apt-get install fft16-no-such-package\n", r.stdout)
        self.assertIn("going on: the tests and steps that need them are reported as skipped", r.stdout)
        r = self.install_deps(lists, True)
        self.assertEqual(r.returncode, 1, r.stdout + r.stderr)
        self.assertIn("install them with: sudo apt-get install fft16-no-such-package", r.stdout)

    def test_a_missing_build_package_fails_and_the_build_alone_skips_test_lists(self):
        r = self.install_deps(self.lists(["coreutils", "fft16-no-such-build-package"], ["fft16-no-such-package"]),
                              False, "build")
        self.assertEqual(r.returncode, 1, r.stdout + r.stderr)
        self.assertIn("missing Debian packages of the build: fft16-no-such-build-package\n"
                      "  install them with: sudo apt-get install fft16-no-such-build-package\n", r.stdout)
        self.assertNotIn("fft16-no-such-package", r.stdout)

    def test_the_clang_runtime_follows_the_installed_clang(self):
        fake = tempfile.mkdtemp(prefix="clang-", dir=WORK)
        resources = tempfile.mkdtemp(prefix="resources-", dir=WORK)  # no libFuzzer in it
        with open(os.path.join(fake, "clang"), "w") as f:
            f.write('#!/bin/sh\ncase $1 in -print-resource-dir) echo "%s" ;; -dumpversion) echo 23.1.4 ;; esac\n'
                    % resources)
        os.chmod(os.path.join(fake, "clang"), 0o755)
        r = self.install_deps(self.lists(["coreutils"], ["clang"]), False, extra_dirs=[fake])
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        self.assertIn("install them with: sudo apt-get install libclang-rt-23-dev\n", r.stdout)


if __name__ == "__main__":
    SOURCE, WORK = sys.argv[1], sys.argv[2]
    shutil.rmtree(WORK, ignore_errors=True)
    os.makedirs(WORK)
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:], verbosity=1)
