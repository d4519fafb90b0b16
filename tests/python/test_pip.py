"""The module installed as a numpy user installs it, offline: `pip install`
from the source tree into a venv that sees Debian's numpy, and the wheel of
`python3 -m build --no-isolation` (built from its own sdist) into another;
each imported from outside the source tree, with nothing of the build on
its path, and run against the DFT. An interpreter without numpy is told
what to do instead, both by pip and at the import."""

import glob
import os
import subprocess
import sys
import zipfile

import pytest

from conftest import BUILD, SOURCE

# Each build of the module is a CMake build of its own: at most four jobs.
ENV = {k: v for k, v in os.environ.items() if k not in ("PYTHONPATH", "FFT16_BUILD", "FFT16_SOURCE")}
ENV["CMAKE_BUILD_PARALLEL_LEVEL"] = "4"
ENV["PIP_NO_INDEX"] = "1"

# A 64-point frame of 0.5 at sample 0 and 0.25 at sample 16 (W^(16k) = (-j)^k):
# bin k is (0.5 + 0.25 (-j)^k) / 64, whole words in Q2.15.
CHECK = """
import numpy as np, fftmodel
x = np.zeros(64); x[0] = 0.5; x[16] = 0.25
r = fftmodel.transform(x)
want = np.fft.fft(x) / 64 * 32768
assert r.re.shape == (64,) and (r.re == want.real.round()).all() and (r.im == want.imag.round()).all(), r
print(fftmodel.__version__, fftmodel.__file__)
"""


def run(args, cwd, **kw):
    return subprocess.run(args, cwd=cwd, env=ENV, capture_output=True, text=True, timeout=1200, **kw)


def venv(path, system_site=True):
    args = [sys.executable, "-m", "venv"] + (["--system-site-packages"] if system_site else []) + [str(path)]
    r = run(args, path.parent)
    assert r.returncode == 0, r.stderr
    return str(path / "bin" / "python")


def project_version():
    with open(os.path.join(SOURCE, "CMakeLists.txt"), encoding="utf-8") as f:
        return next(line.split("VERSION")[1].split()[0].rstrip(")") for line in f if line.startswith("project("))


def check_installed(python, cwd):
    r = run([python, "-c", CHECK], cwd)
    assert r.returncode == 0, r.stderr
    version, where = r.stdout.split()
    assert version == project_version()
    # from the venv, not the source or build tree
    assert where.startswith(os.path.dirname(os.path.dirname(python))) and "site-packages" in where


def tree(top):
    """Every file and folder of the source tree outside its build folders."""
    found = set()
    for d, dirs, files in os.walk(top):
        dirs[:] = [x for x in dirs if not x.startswith("build") and x != ".git"]
        found.update(os.path.relpath(os.path.join(d, f), top) for f in files + dirs)
    return found


def test_pip_install_from_the_source_tree(tmp_path):
    before = tree(SOURCE)
    python = venv(tmp_path / "venv")
    r = run([python, "-m", "pip", "install", "--no-build-isolation", "--no-index", SOURCE], tmp_path)
    assert r.returncode == 0, r.stdout + r.stderr
    check_installed(python, tmp_path)
    # The build left nothing in the source tree (setuptools' folders, an egg-info).
    assert tree(SOURCE) == before


def test_the_wheel_of_python_build(tmp_path):
    dist = tmp_path / "dist"
    r = run([sys.executable, "-m", "build", "--no-isolation", "--outdir", str(dist), SOURCE], tmp_path)
    assert r.returncode == 0, r.stdout + r.stderr
    version = project_version()
    wheels = glob.glob(str(dist / ("fftmodel-%s-*.whl" % version)))
    assert len(wheels) == 1 and len(glob.glob(str(dist / ("fftmodel-%s.tar.gz" % version)))) == 1
    with zipfile.ZipFile(wheels[0]) as z:
        names = set(z.namelist())
    package = {os.path.basename(p) for p in glob.glob(os.path.join(SOURCE, "python", "fftmodel", "*"))} - {"__pycache__"}
    core = {os.path.basename(p) for p in glob.glob(os.path.join(BUILD, "python", "fftmodel", "_core.*.so"))}
    assert {n.split("/", 1)[1] for n in names if n.startswith("fftmodel/")} == package | core
    python = venv(tmp_path / "venv")
    r = run([python, "-m", "pip", "install", "--no-index", wheels[0]], tmp_path)
    assert r.returncode == 0, r.stdout + r.stderr
    check_installed(python, tmp_path)


def test_an_interpreter_without_numpy_is_told(tmp_path):
    # A venv that does not see the system's packages: no numpy, no pybind11.
    python = venv(tmp_path / "bare", system_site=False)
    assert run([python, "-c", "import numpy"], tmp_path).returncode != 0
    r = run([python, "-m", "pip", "install", "--no-build-isolation", "--no-index", SOURCE], tmp_path)
    assert r.returncode != 0
    assert "has no numpy and pybind11, which the module is built against" in r.stdout + r.stderr
    assert "/usr/bin/python3 -m venv --system-site-packages venv" in r.stdout + r.stderr
    # The module of the build tree, imported by it.
    env = dict(ENV, PYTHONPATH=os.path.join(BUILD, "python"))
    r = subprocess.run([python, "-c", "import fftmodel"], cwd=tmp_path, env=env, capture_output=True, text=True)
    assert r.returncode != 0
    last = r.stderr.strip().splitlines()[-1]
    assert last.startswith("ImportError: fftmodel needs numpy, which this interpreter (%s, Python" % python)
    assert "/usr/bin/python3 -m venv --system-site-packages" in last
