#!/usr/bin/env python3
"""Turns a ROM coefficient file (.coe) of the model into the quarter-wave
table of rtl/phase_rom.sv, a $readmemh file.

    coe2mem.py [--depth N] [--part cos|sin] COE MEM

The .coe holds a six-line header (Component_Name, Data_Width, Address_Width,
Depth, Radix, MemData=) and then one hexadecimal word a line, comma-separated:
the low 15 bits of each factor's part, whose sign follows from the address.
The memory file holds the magnitudes of the first quadrant, N/4 words of 16
bits (four hex digits, one a line, after a comment that names the source):
of the cosine file |cos| at m = 0 .. N/4 - 1, read from the second half's
negative real parts, of the sine file |sin|, from the first quadrant's
imaginary parts. The part is the Component_Name's (cos<N> or sin<N>), or
--part. Refused with a message naming the file and line: a header that the
RTL cannot take (a width other than 15 bits, a radix other than 16, a word
count other than Depth, a Depth other than --depth) and a word that does not
fold out of the quarter as the ROM folds it.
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
    return header, words, n + 1


def values(words, part):
    """The signed parts from the 15-bit words: the sign is the function's at
    the address (the real part negative for N/4 < l < 3N/4, the imaginary
    part, minus the sine, for 0 < l < N/2; 0 at a quarter point positive,
    -1.0 stored as 0), and W^0's real part is 32768."""
    n = len(words)
    out = []
    for l, w in enumerate(words):
        if part == "cos":
            negative = n // 4 < l < 3 * n // 4
        else:
            negative = 0 < l < n // 2
        v = w - (1 << DATA_WIDTH) if negative else w
        if part == "cos" and l == 0:
            v = 1 << DATA_WIDTH
        out.append(v)
    return out


def quarter(path, first_word_line, words, part):
    """The magnitudes of the first quadrant, after checking that every word
    folds out of them as rtl/phase_rom.sv folds it."""
    n = len(words)
    if n < 16 or n & (n - 1):
        fail(f"{path}: {n} words; the ROM takes N = 4^k words, 16 or more")
    v = values(words, part)
    q = n // 4
    # Where each magnitude is read: |cos| from -cos of the second half or
    # -(-cos) of the second quadrant, |sin| from -sin of the second quadrant
    # or -(-sin) of the first.
    c_at, s_at = (2 * q, q) if part == "cos" else (q, 0)
    c = [-v[c_at + m] for m in range(q)]
    s = [-v[s_at + m] for m in range(q)]
    for l in range(n):
        quadrant, m = divmod(l, q)
        # (-j)^quadrant W^m: (c, -s), (-s, -c), (-c, s), (s, c)
        use_s = (quadrant % 2 == 1) == (part == "cos")
        magnitude, source = (s[m], s_at + m) if use_s else (c[m], c_at + m)
        negative = quadrant in (1, 2) if part == "cos" else quadrant in (0, 1)
        if negative:
            want = -magnitude
        elif part == "cos" and l == 0:
            want = magnitude
        else:  # a positive part holds +1.0 as 32767
            want = min(magnitude, (1 << DATA_WIDTH) - 1)
        if want != v[l]:
            fail(f"{path}:{first_word_line + l}: W^{l}'s {part} word {words[l]:x} is {v[l]}, but the quarter wave "
                 f"folds {want} there from W^{source} (line {first_word_line + source}): the file is not the "
                 f"model's table of N = {n}")
    return c if part == "cos" else s


def main():
    ap = argparse.ArgumentParser(description="Convert a model ROM file (.coe) to the quarter-wave $readmemh table "
                                 "of rtl/phase_rom.sv.")
    ap.add_argument("--depth", type=int, help="refuse a file whose Depth differs (the core's N)")
    ap.add_argument("--part", choices=("cos", "sin"), help="the file's part (default: from its Component_Name)")
    ap.add_argument("coe")
    ap.add_argument("mem")
    args = ap.parse_args()
    header, words, first_word_line = read_coe(args.coe)
    if args.depth is not None and len(words) != args.depth:
        fail(f"{args.coe}: Depth={len(words)}, the core has N = {args.depth}")
    name = header.get("Component_Name", "")
    part = args.part or next((p for p in ("cos", "sin") if name.startswith(p)), None)
    if part is None:
        fail(f"{args.coe}: Component_Name={name}, neither cos<N> nor sin<N>: give --part cos or --part sin")
    table = quarter(args.coe, first_word_line, words, part)
    with open(args.mem, "w", encoding="ascii") as f:
        f.write(f"// {name or part}: the quarter wave, {len(table)} magnitudes |{part}| of 16 bits, "
                f"from {args.coe}\n")
        for w in table:
            f.write(f"{w:04x}\n")


if __name__ == "__main__":
    main()
