"""The example script runs from the build tree and leaves its set and plot."""

import os
import subprocess
import sys

from conftest import SOURCE

import fftmodel


def test_the_example(tmp_path):
    r = subprocess.run([sys.executable, os.path.join(SOURCE, "examples", "compare_datapaths.py"), "--out",
                        str(tmp_path), "--frames", "200"], capture_output=True, text=True, timeout=600)
    assert r.returncode == 0, r.stderr
    assert "match: every word of 1 dump, 600 frames" in r.stdout
    assert fftmodel.read_set(tmp_path / "set").frames == 600
    png = (tmp_path / "datapaths.png").read_bytes()
    assert png.startswith(b"\x89PNG\r\n\x1a\n") and len(png) > 10000
    # Every configuration has its two rows.
    assert r.stdout.count("median SQNR (dB)") == 5 and r.stdout.count("frames wrapped") == 5
    assert "input_bits=18, phase_bits=18, rounding=convergent" in r.stdout
