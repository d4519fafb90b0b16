#!/usr/bin/env python3
"""The per-frame cost of fftmodel.transform over a million frames beside the
batch tool's frame loop over the same frames (each frame's floats into a
batch_frame and run_frame: the quantisers and the transform of
fft16-vectors, timed by bench/batch_loop.cpp), reported and not asserted.

    PYTHONPATH=build/python /usr/bin/python3 bench/python_frames.py build/bench/batch_loop

The module's call is timed whole (the arrays in, the frames through the
core's many-frames entry point with the lock released, the arrays out);
the frames are the random stimulus, made before the clock starts. Best of
three runs each, in three rounds taken in turn.
"""

import re
import subprocess
import sys
import time

import fftmodel

FRAMES = 1_000_000


def best_of(runs, call):
    best = float("inf")
    for _ in range(runs):
        t = time.perf_counter()
        call()
        best = min(best, time.perf_counter() - t)
    return best


def main():
    bench = sys.argv[1]
    frames = fftmodel.stimulus("random", FRAMES, seed=1).samples
    q = fftmodel.transform(frames)
    words_re, words_im = q.input_re, q.input_im
    # The three timings in turn, three rounds, the best of each: a machine
    # whose load changes while the script runs weighs on all three alike.
    batch = floats = words = float("inf")
    for _ in range(3):
        out = subprocess.run([bench, str(FRAMES)], capture_output=True, text=True, check=True).stdout
        batch = min(batch, float(re.match(r"([0-9.]+) ns per frame", out).group(1)))
        floats = min(floats, best_of(3, lambda: fftmodel.transform(frames)) / FRAMES * 1e9)
        words = min(words, best_of(3, lambda: fftmodel.transform(words_re, words_im)) / FRAMES * 1e9)
    print("%-58s %10s %8s" % ("1,000,000 random 16-point frames", "ns/frame", "ratio"))
    print("%-58s %10.1f %8s" % ("the batch tool's frame loop (bench/batch_loop)", batch, "1.00x"))
    print("%-58s %10.1f %7.2fx" % ("fftmodel.transform(complex64 floats), quantised", floats, floats / batch))
    print("%-58s %10.1f %7.2fx" % ("fftmodel.transform(int32 words, int32 words)", words, words / batch))


if __name__ == "__main__":
    main()
