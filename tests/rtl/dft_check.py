#!/usr/bin/env python3
"""Checks an RTL dump of N-point frames against the exact DFT / N, within a
bound derived from the datapath's truncations: a check of the core (and of
the model, whose vectors it matches bit for bit) that owes nothing to them.

    dft_check.py gen --points N --frames F --out FILE   frames for fft-vectors --input
    dft_check.py check --points N INPUT_HEX DUMP        exit 1 beyond the bound
    dft_check.py last-rank --points N DUMP RANK_DUMP    the last rank's memory
                                                        against the bins

The frames stay in the linear range (every part within +-0.25, so no register
wraps): random parts, impulses at every position, complex tones at every bin,
a constant. The error of a part is counted in LSB (2^-15) against the exact
DFT / N of the quantised input words.

The bound, per part, from the truncations of one rank (every halving and
multiplier truncates toward minus infinity):
  4-point DFT  two halvings: at most 1 LSB
  product      the d1 and d2 (d3) halvings, scaled back by the multiplier:
               1 + 1; two multiplier truncations: 2; the phase factor's own
               rounding (half an LSB in each part) on a value below 1: 1;
               the DFT's error through the phase factor: sqrt(2)
  so 6.5 LSB a rank, but the last rank, whose factors are all W^0 (an exact
  product): 1 LSB. An error passes the 4-point DFT of a later rank unscaled
  at worst and each later product by sqrt(2):
  bound = 1 + sum over ranks r < K-1 of 6.5 * sqrt(2)^(K-2-r)
  N = 16: 7.5, N = 64: 16.7, N = 256: 29.7 LSB.
"""
import argparse
import cmath
import math
import random
import sys

FBITS = 15
AMPLITUDE = 0.25


def bound(n):
    ranks = (n.bit_length() - 1) // 2
    return 1 + sum(6.5 * math.sqrt(2) ** (ranks - 2 - r) for r in range(ranks - 1))


def quantise(x):
    d = x * (1 << FBITS)
    return math.floor(d + 0.5) if d >= 0 else math.ceil(d - 0.5)


def frames(n, count, seed):
    rnd = random.Random(seed)
    full = int(AMPLITUDE * (1 << FBITS))
    kinds = ("random", "impulse", "tone", "dc")
    for f in range(count):
        kind = kinds[f % len(kinds)]
        j = f // len(kinds)
        if kind == "random":
            yield [(rnd.randrange(-full, full), rnd.randrange(-full, full)) for _ in range(n)]
        elif kind == "impulse":
            pos, imag = j % n, j // n % 2  # real impulses first, then imaginary ones
            yield [((0, full - 1) if imag else (full - 1, 0)) if t == pos else (0, 0) for t in range(n)]
        elif kind == "tone":
            k = j % n
            yield [(quantise(AMPLITUDE * 0.999 * math.cos(2 * math.pi * k * t / n)),
                    quantise(AMPLITUDE * 0.999 * math.sin(2 * math.pi * k * t / n))) for t in range(n)]
        else:
            level = (rnd.randrange(-full, full), rnd.randrange(-full, full))
            yield [level] * n


def gen(args):
    """The frames as numbers for fft-vectors --input: part / 2^15, which the
    model quantises back to the same part (2^-15 has 15 decimals)."""
    n = args.points
    with open(args.out, "w", encoding="ascii") as f:
        for frame in frames(n, args.frames, args.seed):
            for re, im in frame:
                f.write(f"{re / (1 << FBITS):.15f} {im / (1 << FBITS):.15f}\n")
    return 0


def words(path, bits):
    out = []
    with open(path, encoding="ascii") as f:
        for line in f:
            if line.strip() and not line.startswith("//"):
                w = int(line, 16)
                mask = (1 << bits) - 1

                def signed(v):
                    return v - (1 << bits) if v >> (bits - 1) else v
                out.append(complex(signed((w >> bits) & mask), signed(w & mask)))
    return out


def check(args):
    n = args.points
    x = words(args.input, 16)
    y = words(args.dump, 17)
    if len(x) != len(y) or len(x) % n or not x:
        print(f"dft_check: {len(x)} input words, {len(y)} dumped: not the same whole number of frames")
        return 1
    limit = bound(n)
    twiddle = [cmath.exp(-2j * math.pi * m / n) for m in range(n)]
    worst, worst_at, total, count = 0.0, None, 0.0, 0
    for f in range(len(x) // n):
        frame = x[f * n:(f + 1) * n]
        for k in range(n):
            exact = sum(frame[t] * twiddle[t * k % n] for t in range(n)) / n
            err = y[f * n + k] - exact
            for part in (err.real, err.imag):
                total += part * part
                count += 1
                if abs(part) > worst:
                    worst, worst_at = abs(part), (f, k)
    rms = math.sqrt(total / count)
    print(f"dft_check: N = {n}, {len(x) // n} frames: largest error {worst:.2f} LSB (frame {worst_at[0]} "
          f"bin {worst_at[1]}), rms {rms:.2f} LSB, bound {limit:.1f} LSB")
    return 0 if worst <= limit else 1


def last_rank(args):
    """The memory after the last rank holds bin k at the base-4 digit reversal of k."""
    n = args.points
    digits = (n.bit_length() - 1) // 2

    def reverse(k):
        return sum(((k >> (2 * d)) & 3) << (2 * (digits - 1 - d)) for d in range(digits))
    bins = words(args.dump, 17)
    memory = words(args.ranks, 17)
    if len(bins) != len(memory) or not bins:
        print(f"dft_check: {len(bins)} bins, {len(memory)} memory words")
        return 1
    for i, word in enumerate(memory):
        f, p = divmod(i, n)
        if word != bins[f * n + reverse(p)]:
            print(f"dft_check: frame {f} address {p}: {word}, bin {reverse(p)} is {bins[f * n + reverse(p)]}")
            return 1
    print(f"dft_check: the last rank's memory is the {len(bins) // n} frames' bins in digit-reversed order")
    return 0


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    sub = ap.add_subparsers(dest="command", required=True)
    g = sub.add_parser("gen")
    g.add_argument("--points", type=int, required=True)
    g.add_argument("--frames", type=int, required=True)
    g.add_argument("--seed", type=int, default=1)
    g.add_argument("--out", required=True)
    c = sub.add_parser("check")
    c.add_argument("--points", type=int, required=True)
    c.add_argument("input")
    c.add_argument("dump")
    r = sub.add_parser("last-rank")
    r.add_argument("--points", type=int, required=True)
    r.add_argument("dump")
    r.add_argument("ranks")
    args = ap.parse_args()
    return {"gen": gen, "check": check, "last-rank": last_rank}[args.command](args)


if __name__ == "__main__":
    sys.exit(main())
