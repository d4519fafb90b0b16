#!/usr/bin/env python3
"""Makes a vector set, compares datapath configurations on the same kind of
frames, and saves a plot of what it found.

    PYTHONPATH=build/python /usr/bin/python3 examples/compare_datapaths.py --out examples/out-python

1. a vector set of the mix stimulus (``set/``), read back and checked
   against the model, as a cocotb bench checks an RTL result;
2. each configuration on uniform random frames at amplitudes from 0.05 to
   1.0 of full scale: the median SQNR of the frames that did not wrap,
   against the exact DFT of their quantised input scaled as the datapath
   scales it (the model's accuracy figures), and the fraction of frames
   that wrapped (or saturated);
3. ``datapaths.png``: both against amplitude, one curve per configuration,
   and the table on standard output.
"""

import argparse
import os

import matplotlib

matplotlib.use("Agg")  # a file, no display
import matplotlib.pyplot as plt
import numpy as np

import fftmodel

EXAMPLES = os.path.dirname(os.path.abspath(__file__))
CONFIGURATIONS = [
    fftmodel.Datapath(points=64),
    fftmodel.Datapath(points=64, rounding="convergent"),
    fftmodel.Datapath.from_file(os.path.join(EXAMPLES, "datapath", "wide.toml"), points=64),
    fftmodel.Datapath(points=64, scaling="block-float"),
    fftmodel.Datapath(points=256),
]
AMPLITUDES = np.round(np.arange(1, 21) * 0.05, 2)


def label(d):
    return ", ".join("%s=%s" % kv for kv in d.changed().items())


def measure(datapath, amplitude, frames, rng):
    """Median SQNR (dB) of the frames that did not wrap, and the wrapped fraction."""
    n = datapath.points
    values = rng.uniform(-amplitude, amplitude, size=(frames, n, 2))
    r = fftmodel.transform(values[..., 0], values[..., 1], datapath=datapath)
    sqnr = r.accuracy().fixed.sqnr_db[~r.wrapped]
    return (float(np.median(sqnr)) if sqnr.size else float("nan")), float(r.wrapped.mean())


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--out", default="out-python", help="folder for the set and the plot")
    ap.add_argument("--frames", type=int, default=2000, help="frames per configuration and amplitude")
    args = ap.parse_args()
    os.makedirs(args.out, exist_ok=True)

    vectors = fftmodel.write_set(os.path.join(args.out, "set"), stimulus="mix", frames=600, seed=1)
    model = fftmodel.transform(fftmodel.stimulus("mix", 600, seed=1).samples)
    print(vectors, "written by:", " ".join(vectors.command))
    print(vectors.check(model.re, model.im))

    rng = np.random.default_rng(1)
    curves = {}
    for d in CONFIGURATIONS:
        curves[label(d)] = [measure(d, a, args.frames, rng) for a in AMPLITUDES]

    print("%-10s" % "amplitude" + "".join("%8.2f" % a for a in AMPLITUDES))
    for name, points in curves.items():
        print(name)
        print("%-10s" % "" + "".join("%8.1f" % s for s, _ in points) + "   median SQNR (dB)")
        print("%-10s" % "" + "".join("%7.1f%%" % (100 * w) for _, w in points) + "   frames wrapped")

    plot = os.path.join(args.out, "datapaths.png")
    draw(curves, args.frames).savefig(plot, dpi=100)
    print("plot:", plot)


def draw(curves, frames):
    """The figure: SQNR and wraps against amplitude, one curve per
    configuration, and the legend in a row of its own below both plots, so
    that it covers no data however many configurations there are."""
    rows = len(curves)
    fig = plt.figure(figsize=(8, 7 + 0.22 * rows))
    grid = fig.add_gridspec(3, 1, height_ratios=[3, 2, 0.3 + 0.22 * rows])
    top = fig.add_subplot(grid[0])
    bottom = fig.add_subplot(grid[1], sharex=top)
    for name, points in curves.items():
        top.plot(AMPLITUDES, [s for s, _ in points], marker="o", label=name)
        bottom.plot(AMPLITUDES, [100 * w for _, w in points], marker="s", label=name)
    top.set_ylabel("median SQNR, frames that did not wrap (dB)")
    top.set_title("Uniform random frames, %d a point, against the exact DFT" % frames)
    top.grid(True, alpha=0.3)
    top.tick_params(labelbottom=False)
    bottom.set_ylabel("frames wrapped (%)")
    bottom.set_xlabel("amplitude (fraction of full scale, each part)")
    bottom.grid(True, alpha=0.3)
    key = fig.add_subplot(grid[2])
    key.axis("off")
    key.legend(*top.get_legend_handles_labels(), loc="center", fontsize="small", title="configuration")
    fig.tight_layout()
    return fig


if __name__ == "__main__":
    main()
