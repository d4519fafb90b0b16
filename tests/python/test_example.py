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


def test_the_legend_covers_no_data():
    # The figure drawn from curves of long names, as many as a user might
    # compare: the legend's box, measured by the renderer, meets neither
    # plot's data area.
    from conftest import source_module

    example = source_module("examples/compare_datapaths.py", "compare_datapaths")
    names = ["points=64, input_bits=%d, phase_bits=%d, rounding=convergent, scaling=block-float" % (b, b)
             for b in range(12, 20)]
    curves = {name: [(40.0 + k + a * 30, a / 2) for a in example.AMPLITUDES] for k, name in enumerate(names)}
    fig = example.draw(curves, 100)
    fig.canvas.draw()
    renderer = fig.canvas.get_renderer()
    legends = [a.get_legend() for a in fig.axes if a.get_legend() is not None]
    assert len(legends) == 1 and [t.get_text() for t in legends[0].get_texts()] == names
    box = legends[0].get_window_extent(renderer)
    plots = [a for a in fig.axes if a.lines]
    assert len(plots) == 2
    for a in plots:
        assert not box.overlaps(a.get_window_extent(renderer)), (box, a.get_window_extent(renderer))
    # and the legend is inside the figure
    assert fig.bbox.containsx(box.x0) and fig.bbox.containsx(box.x1) and box.y0 >= 0
