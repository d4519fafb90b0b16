"""A tiny model of the datapath's fixed-point words, written from its
description and independent of the C++ model: the rank schedule, the
radix-4 butterfly with its 17-bit adders halved after each stage, the
3-multiply 5-add product with 16-bit doubling multipliers, and the base-4
digit reversal. The phase factors come from phase_coe.py beside it, the
ROM files written in Python from the model's recipe.

It computes the words after every rank, the butterflies' inputs and the
spectrum, and, with `skip_halving=r`, the same with the second adder
stage of every butterfly of rank r left unhalved: the faulty core of the
compare tests, built on the dump side.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import phase_coe  # noqa: E402

_tables = {}


def phase_table(n):
    """W_N^0 .. W_N^(N-1) as (re, im) integers, W^0's real part 32768."""
    if n not in _tables:
        _tables[n] = [tuple(p) for p in phase_coe.phase_table(n)]
    return _tables[n]


def wrap(v, bits):
    v &= (1 << bits) - 1
    return v - (1 << bits) if v >> (bits - 1) else v


def add17(a, b):
    return wrap(a + b, 17)


def mul_x2(a, b):
    """The 16-bit doubling multiplier: the low 32 bits of a b, shifted right by 14, cut to 16 bits."""
    return wrap(wrap(a * b, 32) >> 14, 16)


def product(w, x):
    """W x with three multiplies and five adds."""
    wr, wi = w
    xr, xi = x
    p1 = mul_x2(add17(xr, -xi) >> 1, wi)
    p2 = mul_x2(xr, add17(wr, -wi) >> 1)
    p3 = mul_x2(xi, add17(wr, wi) >> 1)
    return add17(p1, p2), add17(p1, p3)


def butterfly(x, w1, w2, w3, halve_second=True):
    (a0, b0), (a1, b1), (a2, b2), (a3, b3) = x
    t0 = (add17(a0, a2) >> 1, add17(b0, b2) >> 1)
    t1 = (add17(a0, -a2) >> 1, add17(b0, -b2) >> 1)
    t2 = (add17(a1, a3) >> 1, add17(b1, b3) >> 1)
    t3 = (add17(b1, -b3) >> 1, add17(a3, -a1) >> 1)  # -j (x1 - x3)
    h = 1 if halve_second else 0
    u0 = (add17(t0[0], t2[0]) >> h, add17(t0[1], t2[1]) >> h)
    u2 = (add17(t0[0], -t2[0]) >> h, add17(t0[1], -t2[1]) >> h)
    u1 = (add17(t1[0], t3[0]) >> h, add17(t1[1], t3[1]) >> h)
    u3 = (add17(t1[0], -t3[0]) >> h, add17(t1[1], -t3[1]) >> h)
    return [u0, product(w1, u1), product(w2, u2), product(w3, u3)]


def schedule(n):
    """Every butterfly in the order it runs: (rank, i0, stride, l1)."""
    out = []
    s, groups, per_group, span, step, rank = n // 4, 1, n // 4, n, 1, 0
    while s >= 1:
        for g in range(groups):
            for k in range(per_group):
                out.append((rank, span * g + k, s, k * step))
        s, per_group, span, groups, step, rank = s // 4, per_group // 4, span // 4, groups * 4, step * 4, rank + 1
    return out


def digit_reverse(k, n):
    digits = []
    m = n
    while m > 1:
        digits.append(k % 4)
        k //= 4
        m //= 4
    v = 0
    for d in digits:
        v = v * 4 + d
    return v


def run(frame, skip_halving=None):
    """(words after each rank, every butterfly's four inputs, spectrum) of a frame of (re, im) input words."""
    n = len(frame)
    table = phase_table(n)
    data = list(frame)
    ranks, inputs = [], []
    current = 0
    for rank, i0, s, l1 in schedule(n):
        if rank != current:
            ranks.append(list(data))
            current = rank
        idx = [i0, i0 + s, i0 + 2 * s, i0 + 3 * s]
        x = [data[i] for i in idx]
        inputs.extend(x)
        y = butterfly(x, table[l1], table[2 * l1], table[3 * l1], halve_second=rank != skip_halving)
        for i, v in zip(idx, y):
            data[i] = v
    ranks.append(list(data))
    spectrum = [data[digit_reverse(k, n)] for k in range(n)]
    return ranks, inputs, spectrum


def phase_factors(n):
    """Every butterfly's W^0, W^l1, W^2 l1, W^3 l1 in the order they run."""
    table = phase_table(n)
    return [table[m * l1] for _, _, _, l1 in schedule(n) for m in range(4)]
