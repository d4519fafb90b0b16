"""The fftmodel tests run by ctest (tests/python/CMakeLists.txt) with
PYTHONPATH at the build tree's package and FFT16_BUILD / FFT16_SOURCE set;
`FFT16_BUILD=build PYTHONPATH=build/python /usr/bin/python3 -m pytest
tests/python` runs them by hand."""

import importlib.util
import os
import subprocess

import pytest

SOURCE = os.environ.get("FFT16_SOURCE", os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
BUILD = os.path.abspath(os.environ.get("FFT16_BUILD", os.path.join(SOURCE, "build")))


@pytest.fixture(scope="session")
def vectors_tool():
    """The batch tool of the same build."""
    path = os.path.join(BUILD, "apps", "fft-vectors", "fft-vectors")
    assert os.access(path, os.X_OK), "no batch tool at " + path
    return path


def run_tool(tool, args, cwd):
    """Runs the batch tool as `fft-vectors ARGS` (its own name as argv[0],
    as a user on PATH runs it: the name goes into the set's headers)."""
    r = subprocess.run(["fft-vectors"] + list(args), executable=tool, cwd=cwd, capture_output=True, text=True,
                       timeout=600)
    return r


def source_module(relative, name):
    """A Python file of the source tree, imported by its path."""
    spec = importlib.util.spec_from_file_location(name, os.path.join(SOURCE, relative))
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module
