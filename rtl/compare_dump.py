#!/usr/bin/env python3
"""Compares an RTL dump with the model's vectors, word for word.

    compare_dump.py [--points N] [--part-bits B] [--unit bin|position] EXPECTED DUMP

Both files hold one hexadecimal word a line, {re, im} with parts of B bits
(17 by default, the spectrum's width); lines starting with '//' are comments.
Word N f + k is bin (or memory position) k of frame f. The report names the
first word that differs by frame and bin, with both values, and counts the
differing words and frames; a dump that is shorter or longer is a mismatch too.
Exit status: 0 when every word matches, 1 on any difference, 2 when a file
cannot be read or holds something that is not a word.
"""
import argparse
import sys


def words(path, part_bits):
    out = []
    try:
        with open(path, encoding="ascii") as f:
            for n, line in enumerate(f, 1):
                text = line.strip()
                if not text or text.startswith("//"):
                    continue
                try:
                    w = int(text, 16)
                except ValueError:
                    w = -1
                if w < 0 or w >> (2 * part_bits):
                    print(f"compare_dump: {path}:{n}: {text!r} is not a word of two {part_bits}-bit parts",
                          file=sys.stderr)
                    sys.exit(2)
                out.append(w)
    except (OSError, UnicodeDecodeError) as e:
        print(f"compare_dump: {path}: cannot read: {e}", file=sys.stderr)
        sys.exit(2)
    return out


def parts(w, bits):
    def signed(v):
        return v - (1 << bits) if v >> (bits - 1) else v
    mask = (1 << bits) - 1
    return signed((w >> bits) & mask), signed(w & mask)


def main():
    ap = argparse.ArgumentParser(description="Compare an RTL dump with the model's vector file.")
    ap.add_argument("--points", type=int, default=16, help="words a frame (N, default 16)")
    ap.add_argument("--part-bits", type=int, default=17, help="bits of each part (default 17)")
    ap.add_argument("--unit", default="bin", choices=("bin", "position"),
                    help="what word k of a frame is: a bin (natural order) or a memory position")
    ap.add_argument("expected")
    ap.add_argument("dump")
    args = ap.parse_args()
    n = args.points
    want = words(args.expected, args.part_bits)
    got = words(args.dump, args.part_bits)

    first = None
    differing = 0
    frames = set()
    for i, (w, g) in enumerate(zip(want, got)):
        if w != g:
            differing += 1
            frames.add(i // n)
            if first is None:
                first = i
    if first is not None:
        f, k = divmod(first, n)
        print(f"MISMATCH first at frame {f} {args.unit} {k}: dump {parts(got[first], args.part_bits)}, "
              f"expected {parts(want[first], args.part_bits)} ({args.dump} against {args.expected})")
        print(f"{differing} of {min(len(want), len(got))} words differ, in {len(frames)} frames")
    if len(want) != len(got):
        print(f"MISMATCH length: the dump has {len(got)} words ({len(got) / n:g} frames), "
              f"expected {len(want)} ({len(want) / n:g} frames)")
    if first is not None or len(want) != len(got):
        return 1
    if len(want) % n:
        print(f"compare_dump: {len(want)} words, not a whole number of {n}-word frames", file=sys.stderr)
        return 2
    print(f"match: {len(want) // n} frames of {n} {args.unit}s, {len(want)} words")
    return 0


if __name__ == "__main__":
    sys.exit(main())
