"""The module as `cmake --install` leaves it: under the prefix, where the
interpreter it was built for looks, importable with nothing of the build
tree on its path. Runs on the tree of the install tests' fixture."""

import glob
import os
import subprocess
import sys

from conftest import BUILD


def test_import_after_install(tmp_path):
    prefix = os.path.join(BUILD, "tests", "install", "prefix")
    version = "python%d.%d" % sys.version_info[:2]
    site = os.path.join(prefix, "lib", version, "dist-packages")
    package = os.path.join(site, "fftmodel")
    assert os.path.isfile(os.path.join(package, "__init__.py"))
    assert glob.glob(os.path.join(package, "_core.*.so"))
    env = {k: v for k, v in os.environ.items() if k not in ("PYTHONPATH", "FFT16_BUILD")}
    env["PYTHONPATH"] = site
    code = ("import fftmodel, numpy; print(fftmodel.__file__); "
            "s = fftmodel.write_set('set', stimulus='impulse', frames=16, amplitude=0.5, formats='hex'); "
            "r = fftmodel.transform(numpy.eye(16) * 0.5); print(s.check(r.re, r.im))")
    r = subprocess.run([sys.executable, "-c", code], cwd=tmp_path, env=env, capture_output=True, text=True)
    assert r.returncode == 0, r.stderr
    where, verdict = r.stdout.split("\n", 1)
    assert where == os.path.join(package, "__init__.py")
    assert verdict.splitlines()[-1] == "match: every word of 1 dump, 16 frames"
