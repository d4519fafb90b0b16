"""fftmodel's build step for pip and ``python3 -m build`` (pyproject.toml
holds the rest): the extension fftmodel._core is the project's own CMake
target, built for the interpreter that runs this file, so a wheel holds the
same module as ``cmake --build`` makes.

The CMake build goes into a temporary folder, removed afterwards, or into
FFTMODEL_CMAKE_BUILD if set (kept, so that the next build only redoes what
changed). CMAKE_BUILD_PARALLEL_LEVEL sets the jobs (default: one a core).
"""

import atexit
import glob
import importlib.util
import os
import re
import shutil
import subprocess
import sys
import sysconfig
import tempfile

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

SOURCE = os.path.dirname(os.path.abspath(__file__))


def project_version():
    with open(os.path.join(SOURCE, "CMakeLists.txt"), encoding="utf-8") as f:
        return re.search(r"project\(\s*fft16\s+VERSION\s+([0-9.]+)", f.read()).group(1)


def check_interpreter():
    """The module is built against this interpreter's numpy and pybind11;
    without them say which interpreter has them, before anything is built."""
    missing = [name for name in ("numpy", "pybind11") if importlib.util.find_spec(name) is None]
    if missing:
        sys.exit(
            "fftmodel: this interpreter (%s, Python %s) has no %s, which the module is built against.\n"
            "  On Debian, use the interpreter its packages are for, /usr/bin/python3 (apt-get install "
            "python3-numpy python3-pybind11 pybind11-dev python3-dev python3-venv), in a venv that sees them:\n"
            "    /usr/bin/python3 -m venv --system-site-packages venv\n"
            "    venv/bin/pip install --no-build-isolation --no-index .\n"
            % (sys.executable, sysconfig.get_python_version(), " and ".join(missing))
        )


class cmake_build_ext(build_ext):
    """Builds the extension with CMake, its target alone, and takes the
    module CMake made."""

    def build_extension(self, ext):
        kept = os.environ.get("FFTMODEL_CMAKE_BUILD")
        build = os.path.abspath(kept) if kept else tempfile.mkdtemp(prefix="fftmodel-cmake-")
        try:
            jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL") or str(os.cpu_count() or 1)
            self.run_cmake(["-S", SOURCE, "-B", build, "-DCMAKE_BUILD_TYPE=Release", "-DFFT16_TESTS=OFF",
                            "-DFFT16_BENCH=OFF", "-DFFT16_PYTHON=" + sys.executable])
            self.run_cmake(["--build", build, "--target", "fftmodel_core", "-j", jobs])
            suffix = sysconfig.get_config_var("EXT_SUFFIX")
            made = glob.glob(os.path.join(build, "python", "fftmodel", "_core" + suffix))
            if len(made) != 1:
                sys.exit("fftmodel: the CMake build made no _core%s in %s" % (suffix, build))
            target = self.get_ext_fullpath(ext.name)
            os.makedirs(os.path.dirname(target), exist_ok=True)
            shutil.copyfile(made[0], target)
        finally:
            if not kept:
                shutil.rmtree(build, ignore_errors=True)

    @staticmethod
    def run_cmake(args):
        cmake = shutil.which("cmake")
        if cmake is None:
            sys.exit("fftmodel: no cmake on PATH; it builds the module (Debian: apt-get install cmake, and the "
                     "build's packages of .ci/packages.d/build.txt)")
        print("fftmodel: cmake " + " ".join(args), flush=True)
        if subprocess.call([cmake] + args) != 0:
            sys.exit("fftmodel: cmake %s failed (its messages are above)" % args[0])


# Said before pip resolves the dependencies (numpy), at the metadata step:
# the sdist alone needs neither.
if "sdist" not in sys.argv[1:]:
    check_interpreter()

# setuptools' own working folders away from the source tree, whose build/ is
# the CMake build's by convention.
work = tempfile.mkdtemp(prefix="fftmodel-setup-")
atexit.register(shutil.rmtree, work, True)

setup(
    version=project_version(),
    ext_modules=[Extension("fftmodel._core", sources=[])],
    cmdclass={"build_ext": cmake_build_ext},
    options={"build": {"build_base": os.path.join(work, "build")},
             "egg_info": {"egg_base": work}},
)
