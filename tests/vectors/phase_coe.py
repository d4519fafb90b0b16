#!/usr/bin/env python3
"""The phase-factor ROM files of an N-point datapath written apart from the
C++ model, in Python from the same recipe, for the tests: the ROM files of
every set must equal them byte for byte, and the tiny model of the datapath
(tiny_model.py) takes its phase factors from here.

    phase_coe.py --points N COS_COE SIN_COE

Entry k is W_N^k as the model builds it: the angle accumulated in double
precision from 8 atan(1) / N, the cosine and minus the sine rounded to single
precision, quantised to Q1.15 rounding half away from zero with +1.0 held as
32767, and entry 0's real part the exact 1.0, 32768. A word is the low 15 bits
of a part.

Before writing, every entry is read back the way rtl/phase_rom.sv reads it
(the sign bit from the address quadrant); a table that the ROM would misread
is refused. That reading holds for every N up to 65536.
"""
import argparse
import math
import struct
import sys

FBITS = 15
MASK = (1 << FBITS) - 1


def single(x):
    return struct.unpack("f", struct.pack("f", x))[0]


def to_fixed(x):
    d = x * (1 << FBITS)
    d = d - 0.5 if d < 0 else d + 0.5
    e = math.ceil(d) if d < 0 else math.floor(d)
    if e == 1 << FBITS:  # +1.0 saturates to 1 - 2^-15
        e -= 1
    e &= (1 << (FBITS + 2)) - 1  # 17-bit wrap, sign-extended
    return e - (1 << (FBITS + 2)) if e >> (FBITS + 1) else e


def phase_table(n):
    step = (8.0 * math.atan(1.0)) / n
    theta = 0.0
    table = []
    for _ in range(n):
        table.append([to_fixed(single(math.cos(theta))), to_fixed(-single(math.sin(theta)))])
        theta += step
    table[0][0] = 1 << FBITS  # the multiply-by-one correction
    return table


def rom_reads(n, l, cos_word, sin_word):
    """The factor that rtl/phase_rom.sv rebuilds from the two words at address l."""
    if l == 0:
        re = 1 << FBITS
    else:
        re = cos_word - (1 << FBITS) if n // 4 < l < 3 * n // 4 else cos_word
    im = sin_word - (1 << FBITS) if 0 < l < n // 2 else sin_word
    return re, im


def write_coe(path, name, n, words):
    lines = [f"Component_Name={name};", f"Data_Width={FBITS};", f"Address_Width={n.bit_length() - 1};",
             f"Depth={n};", "Radix=16;", "MemData="]
    lines += [f"{w:x}," for w in words[:-1]] + [f"{words[-1]:x}"]
    with open(path, "w", encoding="ascii") as f:
        f.write("\n".join(lines) + "\n")


def main():
    ap = argparse.ArgumentParser(description="Write the phase-factor ROM files (.coe) for N points.")
    ap.add_argument("--points", type=int, required=True, help="N, a power of 4 from 16")
    ap.add_argument("cos_coe")
    ap.add_argument("sin_coe")
    args = ap.parse_args()
    n = args.points
    if n < 16 or n & (n - 1) or (n.bit_length() - 1) % 2:
        print(f"phase_coe: --points {n}: N must be a power of 4, at least 16", file=sys.stderr)
        return 2
    table = phase_table(n)
    for l, (re, im) in enumerate(table):
        back = rom_reads(n, l, re & MASK, im & MASK)
        if back != (re, im):
            print(f"phase_coe: N = {n}, entry {l}: ({re}, {im}) reads back from the ROM as {back}",
                  file=sys.stderr)
            return 1
    write_coe(args.cos_coe, f"cos{n}", n, [re & MASK for re, _ in table])
    write_coe(args.sin_coe, f"sin{n}", n, [im & MASK for _, im in table])
    return 0


if __name__ == "__main__":
    sys.exit(main())
