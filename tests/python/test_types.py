"""The type hints as a type checker reads them: the package checks clean
with every function annotated, the stub of the extension names what the
built extension holds, and a user's script that misuses the API is caught."""

import os
import subprocess
import sys

import pytest

from conftest import BUILD

PACKAGE_PARENT = os.path.join(BUILD, "python")
HERE = os.path.dirname(os.path.abspath(__file__))


@pytest.fixture(scope="module")
def mypy(tmp_path_factory):
    # One cache for the module's runs: numpy's stubs are read once.
    cache = str(tmp_path_factory.mktemp("mypy-cache"))

    def run(args, module="mypy"):
        config = ["--config-file" if module == "mypy" else "--mypy-config-file", os.path.join(HERE, "mypy.ini")]
        r = subprocess.run([sys.executable, "-m", module] + config + args, cwd=PACKAGE_PARENT, capture_output=True,
                           text=True, env=dict(os.environ, MYPY_CACHE_DIR=cache))
        return r.returncode, r.stdout + r.stderr

    return run


def test_the_package_checks_clean(mypy):
    status, out = mypy(["--disallow-untyped-defs", "--disallow-incomplete-defs", "-p", "fftmodel"])
    assert status == 0, out


def test_the_stub_names_what_the_extension_holds(mypy):
    allowlist = os.path.join(HERE, "core_stub.allowlist")
    status, out = mypy(["--allowlist", allowlist, "fftmodel._core"], module="mypy.stubtest")
    assert status == 0, out


def test_a_users_script(mypy, tmp_path):
    script = tmp_path / "bench.py"
    script.write_text(
        "import numpy as np\n"
        "import fftmodel\n"
        "d: fftmodel.Datapath = fftmodel.Datapath(points=64)\n"
        "r: fftmodel.Frames = fftmodel.transform(np.zeros((4, 64)), datapath=d)\n"
        "words: np.ndarray = r.re\n"
        "ok: bool = fftmodel.read_set('set').compare(r.re, r.im).ok\n"
        "n: int = fftmodel.Plan(d).ranks\n"
        "bad: str = fftmodel.Plan(d).ranks\n"
        "fftmodel.stimulus('mix', 16, seed='one')\n")
    status, out = mypy([str(script)])
    errors = [line for line in out.splitlines() if ": error:" in line]
    assert status == 1 and len(errors) == 2, out
    assert 'bench.py:8: error: Incompatible types in assignment (expression has type "int", variable has type "str")' \
        in errors[0]
    assert "bench.py:9: error: Argument \"seed\" to \"stimulus\" has incompatible type \"str\"; expected \"int\"" \
        in errors[1]
