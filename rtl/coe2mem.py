#!/usr/bin/env python3
"""Turns a ROM coefficient file (.coe) of the model into a $readmemh file.

    coe2mem.py [--depth N] COE MEM

The .coe holds a six-line header (Component_Name, Data_Width, Address_Width,
Depth, Radix, MemData=) and then one hexadecimal word a line, comma-separated.
The memory file has the same words, one a line, four hex digits, after a
comment that names the source. A header that the RTL cannot take (a width
other than 15 bits, a radix other than 16, a word count other than Depth, a
Depth other than --depth) is refused with a message naming the file and line.
"""
import argparse
import re
import sys

DATA_WIDTH = 15  # the ROM words: the low 15 bits of each phase-factor part


def fail(msg):
    print(f"coe2mem: {msg}", file=sys.stderr)
    sys.exit(1)


def read_coe(path):
    try:
        with open(path, encoding="ascii") as f:
            lines = f.read().splitlines()
    except (OSError, UnicodeDecodeError) as e:
        fail(f"{path}: cannot read: {e}")
    header = {}
    n = 0
    for n, line in enumerate(lines, 1):
        m = re.fullmatch(r"(\w+)=(.*?);?", line.strip())
        if not m:
            fail(f"{path}:{n}: expected a 'Name=value;' header line, found {line!r}")
        key, value = m.groups()
        if key == "MemData":
            break
        header[key] = value
    else:
        fail(f"{path}: no 'MemData=' line")
    for key in ("Data_Width", "Depth", "Radix"):
        if key not in header:
            fail(f"{path}: header has no {key}")
    if header["Radix"] != "16":
        fail(f"{path}: Radix={header['Radix']}, the words must be hexadecimal (16)")
    if header["Data_Width"] != str(DATA_WIDTH):
        fail(f"{path}: Data_Width={header['Data_Width']}, the ROM takes {DATA_WIDTH}-bit words")
    depth = int(header["Depth"])
    words = []
    data = lines[n:]
    for i, line in enumerate(data):
        text = line.strip()
        want_comma = i < len(data) - 1
        if want_comma != text.endswith(","):
            fail(f"{path}:{n + 1 + i}: {'a comma' if want_comma else 'no comma'} expected after the word")
        text = text.rstrip(",")
        if not re.fullmatch(r"[0-9a-fA-F]{1,4}", text) or int(text, 16) >= 1 << DATA_WIDTH:
            fail(f"{path}:{n + 1 + i}: {text!r} is not a {DATA_WIDTH}-bit hexadecimal word")
        words.append(int(text, 16))
    if len(words) != depth:
        fail(f"{path}: {len(words)} words, the header says Depth={depth}")
    return header, words


def main():
    ap = argparse.ArgumentParser(description="Convert a model ROM file (.coe) to $readmemh form.")
    ap.add_argument("--depth", type=int, help="refuse a file whose Depth differs (the core's N)")
    ap.add_argument("coe")
    ap.add_argument("mem")
    args = ap.parse_args()
    header, words = read_coe(args.coe)
    if args.depth is not None and len(words) != args.depth:
        fail(f"{args.coe}: Depth={len(words)}, the core has N = {args.depth}")
    with open(args.mem, "w", encoding="ascii") as f:
        f.write(f"// {header.get('Component_Name', '?')}: {len(words)} words of {DATA_WIDTH} bits, "
                f"from {args.coe}\n")
        for w in words:
            f.write(f"{w:04x}\n")


if __name__ == "__main__":
    main()
