"""The module as `cmake --install` leaves it: under a prefix of its own (a
temporary one here), in the folder where the interpreter it was built for
looks under that prefix (for /usr/local, with nothing on PYTHONPATH), and
importable with nothing of the build or source tree on its path."""

import glob
import os
import shutil
import site
import subprocess
import sys

import pytest

from conftest import BUILD


@pytest.fixture(scope="module")
def prefix(tmp_path_factory):
    cmake = shutil.which("cmake")
    if cmake is None:
        pytest.skip("no cmake to install with")
    prefix = str(tmp_path_factory.mktemp("prefix"))
    r = subprocess.run([cmake, "--install", BUILD, "--prefix", prefix, "--component", "python"],
                       capture_output=True, text=True)
    assert r.returncode == 0, r.stdout + r.stderr
    return prefix


def test_installed_where_the_interpreter_looks(prefix):
    version = "python%d.%d" % sys.version_info[:2]
    site_dir = os.path.join(prefix, "lib", version, "dist-packages")
    # Under /usr/local or /usr this folder is on the interpreter's own path.
    assert site_dir in site.getsitepackages([prefix])
    package = os.path.join(site_dir, "fftmodel")
    installed = sorted(os.path.relpath(p, package) for p in glob.glob(os.path.join(package, "*")))
    assert installed == sorted(["__init__.py", "_errors.py", "datapath.py", "frames.py", "sets.py", "sweep.py",
                                "py.typed", "_core.pyi"] + [os.path.basename(p) for p in glob.glob(
                                    os.path.join(BUILD, "python", "fftmodel", "_core.*.so"))])
    # Only the package: the component holds no program or library.
    everything = [os.path.relpath(os.path.join(d, f), prefix) for d, _, files in os.walk(prefix) for f in files]
    assert all(p.startswith(os.path.join("lib", version, "dist-packages", "fftmodel")) for p in everything)


def test_import_after_install(prefix, tmp_path):
    site_dir = os.path.join(prefix, "lib", "python%d.%d" % sys.version_info[:2], "dist-packages")
    env = {k: v for k, v in os.environ.items() if k not in ("PYTHONPATH", "FFT16_BUILD", "FFT16_SOURCE")}
    env["PYTHONPATH"] = site_dir
    code = ("import fftmodel, numpy; print(fftmodel.__file__); "
            "s = fftmodel.write_set('set', stimulus='impulse', frames=16, amplitude=0.5, formats='hex'); "
            "r = fftmodel.transform(numpy.eye(16) * 0.5); print(s.check(r.re, r.im))")
    r = subprocess.run([sys.executable, "-c", code], cwd=tmp_path, env=env, capture_output=True, text=True)
    assert r.returncode == 0, r.stderr
    where, verdict = r.stdout.split("\n", 1)
    assert where == os.path.join(site_dir, "fftmodel", "__init__.py")
    assert verdict.splitlines()[-1] == "match: every word of 1 dump, 16 frames"
