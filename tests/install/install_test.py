#!/usr/bin/env python3
"""The installed tree, as a user gets it from `cmake --install`.

    install_test.py BUILD SOURCE VERSION C_COMPILER FLAGS GROUP

GROUP `into_prefix` installs the build into BUILD/tests/install/prefix (a
ctest fixture); the other groups check that prefix: `programs` runs every
installed program once (the list comes from BUILD/installed_programs.txt),
`find_package` and `pkg_config` build a C consumer against it, `man_pages`
checks every page with groff and against its program's --help.
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

BUILD = SOURCE = VERSION = CC = ""
FLAGS = []


def prefix():
    return os.path.join(BUILD, "tests", "install", "prefix")


def cache_value(name):
    with open(os.path.join(BUILD, "CMakeCache.txt")) as f:
        for line in f:
            if line.startswith(name + ":"):
                return line.split("=", 1)[1].strip()
    raise KeyError(name)


def libdir():
    return cache_value("CMAKE_INSTALL_LIBDIR")


def installed_programs():
    """(name, kind, target) of every installed program and alias."""
    with open(os.path.join(BUILD, "installed_programs.txt")) as f:
        rows = [line.split() for line in f if line.strip()]
    return [(r[0], r[1], r[2] if len(r) > 2 else r[0]) for r in rows]


def run(args, **kw):
    if "input" not in kw:
        kw["stdin"] = subprocess.DEVNULL
    return subprocess.run(args, capture_output=True, text=True, timeout=300, **kw)


def checked(args, **kw):
    r = run(args, **kw)
    if r.returncode != 0:
        raise AssertionError("%s: status %d\n%s%s" % (" ".join(args), r.returncode, r.stdout, r.stderr))
    return r


class into_prefix(unittest.TestCase):
    def test_install(self):
        shutil.rmtree(prefix(), ignore_errors=True)
        checked(["cmake", "--install", BUILD, "--prefix", prefix()])


class programs(unittest.TestCase):
    def test_layout(self):
        lib = libdir()
        expected = [
            "include/fft16_capi.h",
            lib + "/libfft16capi.so",
            lib + "/libfft16capi.so." + VERSION.split(".")[0],
            lib + "/cmake/fft16/fft16Config.cmake",
            lib + "/cmake/fft16/fft16ConfigVersion.cmake",
            lib + "/pkgconfig/fft16.pc",
            "share/fft16/fft16_pkg.sv",
            "share/doc/fft16/README.md",
            "share/doc/fft16/LICENSE",
            "share/doc/fft16/CHANGELOG.md",
        ]
        expected += ["share/doc/fft16/docs/" + n for n in os.listdir(os.path.join(SOURCE, "docs"))
                     if n.endswith((".md", ".png"))]
        for name, _, _ in installed_programs():
            expected += ["bin/" + name, "share/man/man1/%s.1" % name]
        missing = [p for p in expected if not os.path.exists(os.path.join(prefix(), p))]
        self.assertEqual(missing, [])
        self.assertLessEqual({"fft16", "fft-vectors", "fft16-vectors", "fft-compare"},
                             {n for n, _, _ in installed_programs()})

    def test_the_readme_and_its_pages_link_up_in_the_install(self):
        # The installed README's links lead to the installed pages, not to
        # the source tree's.
        checked([sys.executable, os.path.join(SOURCE, "tests", "docs", "pages.py"), SOURCE,
                 os.path.join(prefix(), "share", "doc", "fft16")])

    def test_every_program_runs_once(self):
        for name, kind, target in installed_programs():
            path = os.path.join(prefix(), "bin", name)
            with self.subTest(program=name):
                self.assertTrue(os.access(path, os.X_OK), path)
                if kind == "alias":
                    self.assertEqual(os.readlink(path), target)
                    kind = dict((n, k) for n, k, _ in installed_programs())[target]
                if kind == "options":
                    self.assertEqual(checked([path, "--version"]).stdout.strip(), VERSION)
                    self.assertIn("Usage: ", checked([path, "--help"]).stdout)
                elif kind == "dialogue":
                    self.run_dialogue(path)
                else:
                    self.fail("unknown kind %r of %s" % (kind, name))

    def run_dialogue(self, path):
        # Sixteen samples of 0.5, the fixture written by hand: every file of
        # the run and the console as the fixture holds them.
        fixture = os.path.join(SOURCE, "tests", "fixtures", "half")
        with tempfile.TemporaryDirectory(prefix="fft16-install-") as d:
            shutil.copy(os.path.join(fixture, "input.dat"), d)
            r = run([path], cwd=d, input="0\ninput.dat\nspectrum.dat\n")
            self.assertEqual((r.returncode, r.stderr), (0, ""))
            with open(os.path.join(fixture, "console.txt")) as f:
                self.assertEqual(r.stdout, f.read())
            for name in sorted(set(os.listdir(fixture)) - {"input.dat", "console.txt"}):
                with open(os.path.join(fixture, name), "rb") as want, open(os.path.join(d, name), "rb") as got:
                    self.assertEqual(got.read(), want.read(), name)

    def test_one_release_everywhere(self):
        lib = libdir()
        with open(os.path.join(prefix(), lib, "pkgconfig", "fft16.pc")) as f:
            self.assertIn("\nVersion: %s\n" % VERSION, f.read())
        with open(os.path.join(prefix(), lib, "cmake", "fft16", "fft16ConfigVersion.cmake")) as f:
            self.assertIn('set(PACKAGE_VERSION "%s")' % VERSION, f.read())
        with open(os.path.join(prefix(), "share", "fft16", "fft16_pkg.sv")) as f:
            self.assertIn('import "DPI-C" function string fft16_version();', f.read())
        for name, _, _ in installed_programs():
            with open(os.path.join(prefix(), "share", "man", "man1", name + ".1")) as f:
                page = f.read()
            if not page.startswith(".so "):
                self.assertRegex(page, r'\n\.TH "[^"]+" 1 "" "fft16 %s"' % re.escape(VERSION))


class find_package(unittest.TestCase):
    def test_consumer_of_this_release(self):
        with tempfile.TemporaryDirectory(prefix="fft16-consumer-") as d:
            checked(["cmake", "-S", os.path.join(SOURCE, "tests", "install", "consumer"), "-B", d,
                     "-DCMAKE_PREFIX_PATH=" + prefix(), "-DWANT_VERSION=" + VERSION,
                     "-DCMAKE_C_COMPILER=" + CC, "-DCMAKE_C_FLAGS=" + " ".join(FLAGS),
                     "-DCMAKE_EXE_LINKER_FLAGS=" + " ".join(FLAGS)])
            checked(["cmake", "--build", d])
            checked(["cmake", "--install", d, "--prefix", os.path.join(d, "installed")])
            # The package's rpath finds the library, in the build tree and
            # installed, with nothing on LD_LIBRARY_PATH.
            env = {k: v for k, v in os.environ.items() if k != "LD_LIBRARY_PATH"}
            for program in (os.path.join(d, "consumer"), os.path.join(d, "installed", "bin", "consumer")):
                self.assertEqual(checked([program], env=env).stdout, VERSION + "\n")

    def test_another_release_is_refused(self):
        major = int(VERSION.split(".")[0])
        with tempfile.TemporaryDirectory(prefix="fft16-consumer-") as d:
            r = run(["cmake", "-S", os.path.join(SOURCE, "tests", "install", "consumer"), "-B", d,
                     "-DCMAKE_PREFIX_PATH=" + prefix(), "-DWANT_VERSION=%d.0.0" % (major + 1),
                     "-DCMAKE_C_COMPILER=" + CC])
            self.assertNotEqual(r.returncode, 0)


class pkg_config(unittest.TestCase):
    def test_consumer_from_a_moved_prefix(self):
        # The .pc file's paths hang off its own folder: a copied prefix works.
        with tempfile.TemporaryDirectory(prefix="fft16-pc-") as d:
            moved = os.path.join(d, "elsewhere")
            shutil.copytree(prefix(), moved, symlinks=True)
            env = dict(os.environ, PKG_CONFIG_PATH=os.path.join(moved, libdir(), "pkgconfig"))
            pc = lambda *a: checked(["pkg-config", *a, "fft16"], env=env).stdout.strip()
            self.assertEqual(pc("--modversion"), VERSION)
            self.assertTrue(os.path.samefile(pc("--variable=sv_package"),
                                             os.path.join(moved, "share", "fft16", "fft16_pkg.sv")))
            exe = os.path.join(d, "consumer")
            checked([CC, *FLAGS, os.path.join(SOURCE, "tests", "install", "consumer", "main.c"),
                     *pc("--cflags").split(), *pc("--libs").split(), "-o", exe], env=env)
            run_env = dict(os.environ, LD_LIBRARY_PATH=os.path.join(moved, libdir()))
            self.assertEqual(checked([exe], env=run_env).stdout, VERSION + "\n")


class man_pages(unittest.TestCase):
    def page(self, name):
        return os.path.join(prefix(), "share", "man", "man1", name + ".1")

    def test_groff_reads_every_page_without_a_warning(self):
        man_dir = os.path.join(prefix(), "share", "man")
        for name, _, _ in installed_programs():
            with self.subTest(page=name):
                # -ww: every warning; .so links resolve from the man directory.
                r = run(["groff", "-man", "-ww", "-z", self.page(name)], cwd=man_dir)
                self.assertEqual((r.returncode, r.stderr), (0, ""))

    def test_every_option_of_the_help_is_on_the_page(self):
        for name, kind, target in installed_programs():
            if kind != "options":
                continue
            with self.subTest(program=name):
                help_text = checked([os.path.join(prefix(), "bin", name), "--help"]).stdout
                with open(self.page(name)) as f:
                    page = f.read().replace("\\-", "-")
                options = set(re.findall(r"(?<![\w-])--?[a-z][a-z0-9-]*", help_text))
                self.assertTrue({"--help", "--version"} <= options)
                self.assertEqual({o for o in options if o not in page}, set())
                for line in help_text.splitlines():
                    if line.startswith("  ") and line.strip().startswith("-"):
                        # The option's own first words, as the help shows them.
                        self.assertIn(line.split()[0], page)
                # The examples that end the help, each on the page as a line of its own.
                examples = help_text.split("\nExamples:\n")
                self.assertEqual(len(examples), 2)
                for line in examples[1].splitlines():
                    if line.startswith("  ") and not line.startswith("   "):
                        self.assertIn("\n" + line.strip() + "\n", page.replace("\\e", "\\"))


if __name__ == "__main__":
    BUILD, SOURCE, VERSION, CC = sys.argv[1:5]
    FLAGS = sys.argv[5].split()
    unittest.main(argv=[sys.argv[0]] + sys.argv[6:], verbosity=1)
