#!/usr/bin/env python3
"""Differential fuzz of fft-compare: seeded mutations of sets and dumps (bit
flips, extra and missing words, cut records, lying summaries, fields of the
wrong JSON type, forms of a word), each case through fft-compare and
through the plain comparer below, written apart from it from the files'
documented layouts. They must agree on "match" in every case, and
fft-compare must end with one of its statuses (0, 1, 2), never a crash.

usage: compare_fuzz.py FFT_VECTORS FFT_COMPARE [CASES [SEED]]
"""
import hashlib
import json
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile

VECTORS = COMPARE = ""
FRAMES = 4
POINTS = {16: 2, 64: 3, 256: 4, 1024: 5, 4096: 6}  # N: ranks
PACKINGS = ("re-im", "im-re", "split")

# The sets every case starts from: name, N, options.
BASES = [
    ("hex", 16, ["--formats", "hex"]),
    ("im-re", 16, ["--formats", "hex", "--packing", "im-re"]),
    ("split", 16, ["--formats", "hex", "--packing", "split"]),
    ("bin", 16, ["--formats", "bin"]),
    ("csv", 16, ["--formats", "csv"]),
    ("bfp", 16, ["--formats", "hex", "--scaling", "block-float"]),
    ("hex64", 64, ["--formats", "hex,bin", "--input-bits", "18"]),
]


# ---- The plain comparer: is this dump the set's words, exactly? ----

class NoMatch(Exception):
    pass


def need(condition):
    if not condition:
        raise NoMatch()


def is_count(v):
    return isinstance(v, int) and not isinstance(v, bool) and 0 <= v < 1 << 64


def typed(obj, key, check, required=False, default=None):
    if key not in obj:
        need(not required)
        return default
    need(check(obj[key]))
    return obj[key]


def strings(v):
    return isinstance(v, list) and all(isinstance(x, str) for x in v)


def reject_constant(name):
    raise ValueError(name)


def read_summary(d):
    with open(os.path.join(d, "summary.json"), "rb") as f:
        raw = f.read()
    try:
        j = json.loads(raw.decode("utf-8"), parse_constant=reject_constant)
    except ValueError:
        raise NoMatch()
    need(isinstance(j, dict))
    need(typed(j, "tool", lambda v: isinstance(v, str), True) in ("fft-vectors", "fft16-vectors"))
    typed(j, "version", lambda v: isinstance(v, str))
    n = typed(j, "n", is_count, True)
    frames = typed(j, "frames", is_count, True)
    packing = typed(j, "packing", lambda v: isinstance(v, str), True)
    need(n in POINTS and packing in PACKINGS)
    typed(j, "formats", strings)
    files = typed(j, "files", strings, default=[])
    bits = {}
    for part, default in (("output", 17), ("input", 16)):
        o = typed(j, part, lambda v: isinstance(v, dict), default={})
        bits[part] = typed(o, "part_bits", is_count, default=default)
        need(2 <= bits[part] <= 32)
    dp = typed(j, "datapath", lambda v: isinstance(v, dict), default={})
    registers = typed(dp, "registers", lambda v: isinstance(v, dict), default={})
    need(typed(registers, "fraction_bits", is_count, default=15) <= 31)
    need("rank_vectors" not in j)  # no case makes the rank files
    return dict(n=n, frames=frames, packing=packing, files=files, bits=bits["output"])


def check_manifest(d, files):
    path = os.path.join(d, "manifest.json")
    if not os.path.exists(path):
        need("manifest.json" not in files)
        return
    try:
        with open(path, "rb") as f:
            m = json.loads(f.read().decode("utf-8"), parse_constant=reject_constant)
    except ValueError:
        raise NoMatch()
    need(isinstance(m, dict) and m.get("tool") == "fft-vectors" and isinstance(m.get("files"), list))
    names = []
    for e in m["files"]:
        need(isinstance(e, dict))
        name = typed(e, "name", lambda v: isinstance(v, str) and v not in ("", ".", "..") and "/" not in v, True)
        size = typed(e, "bytes", is_count, True)
        digest = typed(e, "sha256", lambda v: isinstance(v, str) and len(v) == 64 and
                       set(v) <= set("0123456789abcdef"), True)
        try:
            with open(os.path.join(d, name), "rb") as f:
                data = f.read()
        except OSError:
            raise NoMatch()
        need(len(data) == size and hashlib.sha256(data).hexdigest() == digest)
        names.append(name)
    need("summary.json" in names and all(f in names for f in files if f != "manifest.json"))


def sext(v, bits):
    return v - (1 << bits) if v >> (bits - 1) else v


def hex_tokens(text):
    """The tokens of $readmemh text: // and /* */ comments left out."""
    out, i, n = [], 0, len(text)
    while i < n:
        if text.startswith("//", i):
            i = text.find("\n", i)
            i = n if i < 0 else i
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            i = n if j < 0 else j + 2
        elif text[i] in " \t\n\r\v\f":
            i += 1
        else:
            j = i
            while j < n and text[j] not in " \t\n\r\v\f" and not text.startswith("//", j) and \
                    not text.startswith("/*", j):
                j += 1
            out.append(text[i:j])
            i = j
    return out


def hex_value(token, bits):
    digits = token.replace("_", "")
    if len(digits) > 2 and digits[:2] in ("0x", "0X"):
        digits = digits[2:]
    need(digits and len(digits.lstrip("0") or "0") * 4 <= bits + 3)
    need(all(c in "0123456789abcdefABCDEF" for c in digits))  # an unknown digit differs anyway
    v = int(digits, 16)
    need(v >> bits == 0)
    return v


def hex_words(path, bits):
    """Values of a hex file of `bits`-bit words; '@a' must name the next word."""
    with open(path, "rb") as f:
        text = f.read().decode("latin-1")
    values = []
    for t in hex_tokens(text):
        if t.startswith("@"):
            need(hex_value(t[1:], 64) == len(values))
            continue
        values.append(hex_value(t, bits))
    return values


def packed(values, bits, packing):
    out = []
    for v in values:
        hi, lo = sext(v >> bits, bits), sext(v & ((1 << bits) - 1), bits)
        out.append((lo, hi) if packing == "im-re" else (hi, lo))
    return out


def set_words(d, s):
    n, bits, files = s["n"], s["bits"], s["files"]
    if s["packing"] == "split" and "output_re.hex" in files:
        re_ = hex_words(os.path.join(d, "output_re.hex"), bits)
        im = hex_words(os.path.join(d, "output_im.hex"), bits)
        need(len(re_) == len(im))
        words = [(sext(a, bits), sext(b, bits)) for a, b in zip(re_, im)]
    elif s["packing"] != "split" and "output.hex" in files:
        words = packed(hex_words(os.path.join(d, "output.hex"), 2 * bits), bits, s["packing"])
    elif "vectors.bin" in files:
        with open(os.path.join(d, "vectors.bin"), "rb") as f:
            data = f.read()
        record = 16 * n
        need(len(data) % record == 0)
        words = []
        for r in range(len(data) // record):
            out = data[r * record + 8 * n:(r + 1) * record]
            for k in range(n):
                words.append((int.from_bytes(out[8 * k:8 * k + 4], "little", signed=True),
                              int.from_bytes(out[8 * k + 4:8 * k + 8], "little", signed=True)))
        need(all(-(1 << (bits - 1)) <= p < 1 << (bits - 1) for w in words for p in w))
    elif "vectors.csv" in files:
        words = csv_words(os.path.join(d, "vectors.csv"), n, bits)
    else:
        raise NoMatch()
    need(len(words) == s["frames"] * n)
    return words


def decimal(text):
    need(re.fullmatch(r"[+-]?[0-9]+", text.strip(' \t"')) is not None)
    return int(text.strip(' \t"'))


def csv_words(path, n, bits):
    """Rows with a header naming the re and im columns (and perhaps the
    frame and bin), as the set's vectors.csv and a CSV dump have them."""
    with open(path, "rb") as f:
        lines = [l for l in f.read().decode("latin-1").split("\n") if l.strip()]
    need(lines)
    names = [h.strip(' \t"').lower() for h in lines[0].split(",")]
    column = lambda *choices: max((k for k, h in enumerate(names) if h in choices), default=None)  # noqa: E731
    re_col, im_col = column("re", "real", "rx", "out_rx"), column("im", "imag", "ix", "out_ix")
    frame_col, bin_col = column("frame"), column("bin", "position", "address", "addr", "index")
    need(re_col is not None and im_col is not None)
    words = []
    for k, line in enumerate(lines[1:]):
        f = line.split(",")
        need(max(re_col, im_col, frame_col or 0, bin_col or 0) < len(f))
        need(frame_col is None or decimal(f[frame_col]) == k // n)
        need(bin_col is None or decimal(f[bin_col]) == k % n)
        w = (decimal(f[re_col]), decimal(f[im_col]))
        need(all(-(1 << (bits - 1)) <= p < 1 << (bits - 1) for p in w))
        words.append(w)
    return words


def dump_words(paths, s):
    bits = s["bits"]
    if paths[0].endswith(".csv"):
        need(len(paths) == 1)  # a CSV dump holds both parts
        return csv_words(paths[0], s["n"], bits)
    # re and im in files of their own exactly when the set keeps them so
    need((len(paths) == 2) == (s["packing"] == "split"))
    if len(paths) == 2:
        re_, im = hex_words(paths[0], bits), hex_words(paths[1], bits)
        need(len(re_) == len(im))
        return [(sext(a, bits), sext(b, bits)) for a, b in zip(re_, im)]
    return packed(hex_words(paths[0], 2 * bits), bits, s["packing"])


def plain_match(d, dump, exponents, no_exponents, frames_opt):
    try:
        s = read_summary(d)
        check_manifest(d, s["files"])
        has_exponents = "exponents.hex" in s["files"]
        need(not (exponents and not has_exponents))
        need(not has_exponents or exponents or no_exponents)
        expected = set_words(d, s)
        count = s["frames"] if frames_opt is None else frames_opt
        need(1 <= count <= s["frames"])
        got = dump_words(dump, s)
        need(got == expected[:count * s["n"]])
        if exponents:  # the set's exponents are read only when compared
            want = hex_words(os.path.join(d, "exponents.hex"), 8)
            need(len(want) == s["frames"] and hex_words(exponents, 8) == want[:count])
        return True
    except NoMatch:
        return False


# ---- Cases ----

def read_text(path):
    with open(path, "rb") as f:
        return f.read()


def write_text(path, data):
    with open(path, "wb") as f:
        f.write(data)


def data_lines(data):
    lines = data.split(b"\n")
    return lines, [k for k, l in enumerate(lines) if l and not l.startswith(b"//")]


def set_mutation(rng, d, base):
    """One change of a set's files; returns what it did."""
    summary_path = os.path.join(d, "summary.json")
    source = {"hex": "output.hex", "im-re": "output.hex", "split": "output_re.hex", "bin": "vectors.bin",
              "csv": "vectors.csv", "bfp": "output.hex", "hex64": "output.hex"}[base]
    kind = rng.choice(["digit", "extra", "missing", "summary", "summary", "manifest", "exponents", "bytes"])
    path = os.path.join(d, source)
    if kind == "bytes" or (kind in ("digit", "extra", "missing") and source == "vectors.bin"):
        data = bytearray(read_text(path))
        how = rng.choice(["flip", "cut", "grow"])
        if how == "flip":
            k = rng.randrange(len(data))
            data[k] ^= 1 << rng.randrange(8)
        elif how == "cut":
            del data[len(data) - rng.randint(1, 300):]
        else:
            data += bytes(rng.choice([4, 16, 256, 512]))
        write_text(path, bytes(data))
        return "%s of %s" % (how, source)
    if kind in ("digit", "extra", "missing"):
        lines, at = data_lines(read_text(path))
        if kind == "digit":
            k = rng.choice(at)
            line = bytearray(lines[k])
            j = rng.randrange(len(line))
            if chr(line[j]) in "0123456789abcdef":
                line[j] = ord(rng.choice("0123456789abcdef"))
            lines[k] = bytes(line)
        elif kind == "extra":
            for _ in range(rng.randint(1, 20)):
                lines.insert(at[-1] + 1, lines[rng.choice(at)])
        else:
            for _ in range(rng.randint(1, min(20, len(at)))):
                del lines[at.pop()]
        write_text(path, b"\n".join(lines))
        return "%s in %s" % (kind, source)
    if kind == "exponents" and os.path.exists(os.path.join(d, "exponents.hex")):
        path = os.path.join(d, "exponents.hex")
        lines, at = data_lines(read_text(path))
        k = rng.choice(at)
        lines[k] = rng.choice([b"%02x" % rng.randrange(256), b"", b"100", lines[k] + b"\n" + lines[k]])
        write_text(path, b"\n".join(lines))
        return "exponent line %d" % k
    if kind == "manifest" and os.path.exists(os.path.join(d, "manifest.json")):
        how = rng.choice(["remove", "remove and unlist", "garble", "resize", "reseal"])
        mpath = os.path.join(d, "manifest.json")
        if how == "remove":
            os.remove(mpath)
        elif how == "remove and unlist":
            os.remove(mpath)
            j = json.loads(read_text(summary_path))
            j["files"] = [f for f in j["files"] if f != "manifest.json"]
            write_text(summary_path, json.dumps(j).encode())
        elif how == "garble":
            data = bytearray(read_text(mpath))
            data[rng.randrange(len(data))] = ord(rng.choice('x{}[]" 0'))
            write_text(mpath, bytes(data))
        else:
            try:
                m = json.loads(read_text(mpath))
            except ValueError:
                return "manifest: garbled before"
            e = rng.choice(m["files"])
            if how == "resize":
                e["bytes"] += rng.choice([-1, 1])
            else:  # a manifest made again over whatever the files now hold
                for e in m["files"]:
                    data = read_text(os.path.join(d, e["name"]))
                    e["bytes"], e["sha256"] = len(data), hashlib.sha256(data).hexdigest()
            write_text(mpath, json.dumps(m).encode())
        return "manifest: " + how
    j = json.loads(read_text(summary_path))
    key, value = rng.choice([
        ("frames", 0), ("frames", FRAMES - 1), ("frames", FRAMES + 1), ("frames", -1), ("frames", 2 ** 64),
        ("frames", "4"), ("frames", 4.0), ("frames", True), ("n", 64), ("n", 16), ("n", 15), ("n", "16"),
        ("packing", "im-re"), ("packing", "re-im"), ("packing", "split"), ("packing", ["re-im"]), ("packing", 1),
        ("version", 5), ("version", None), ("version", {}), ("tool", "fft16-vectors"), ("tool", {}),
        ("files", "output.hex"), ("files", [1]), ("files", []), ("formats", [None]), ("output", []),
        ("output.part_bits", 16), ("output.part_bits", 18), ("output.part_bits", "17"), ("output.part_bits", 17.0),
        ("output.part_bits", 33), ("input.part_bits", 1), ("datapath", []), ("rank_vectors", {}),
        ("drop", "files"), ("drop", "packing"), ("drop", "output"), ("drop", "version")])
    if key == "drop":
        j.pop(value, None)
    elif "." in key:
        outer, inner = key.split(".")
        if isinstance(j.get(outer), dict):
            j[outer][inner] = value
    else:
        j[key] = value
    if rng.random() < 0.5 and os.path.exists(os.path.join(d, "manifest.json")):
        write_text(summary_path, json.dumps(j).encode())
        # A summary edited and its manifest made again: the lie is in the
        # files themselves, which the comparison's own checks must see.
        set_mutation_reseal(d)
    else:
        write_text(summary_path, json.dumps(j).encode())
    return "summary %s = %r" % (key, value)


def set_mutation_reseal(d):
    mpath = os.path.join(d, "manifest.json")
    try:
        m = json.loads(read_text(mpath))
    except ValueError:
        return
    for e in m["files"]:
        data = read_text(os.path.join(d, e["name"]))
        e["bytes"], e["sha256"] = len(data), hashlib.sha256(data).hexdigest()
    write_text(mpath, json.dumps(m).encode())


def word_text(w, bits, packing):
    mask = (1 << bits) - 1
    hi, lo = (w[1], w[0]) if packing == "im-re" else w
    v = ((hi & mask) << bits) | (lo & mask)
    return "%0*x" % ((2 * bits + 3) // 4, v)


def make_dump(rng, words, bits, packing, tmp):
    """The words as a simulator would dump them, with a few changes."""
    words = list(words)
    notes = []
    for _ in range(rng.choice([0, 0, 1, 1, 2])):
        if not words:
            break
        kind = rng.choice(["flip", "add", "drop", "extra", "swap", "wide"])
        k = rng.randrange(len(words))
        re_, im = words[k]
        if kind == "flip":
            bit = 1 << rng.randrange(bits)
            words[k] = (sext((re_ & ((1 << bits) - 1)) ^ bit, bits), im) if rng.random() < 0.5 else \
                (re_, sext((im & ((1 << bits) - 1)) ^ bit, bits))
        elif kind == "add":
            words[k] = (re_ + rng.choice([1, -1, 1 << bits, 5 << (bits - 1), 1 << 20]), im)
        elif kind == "drop":
            del words[len(words) - rng.randint(1, 20):]
        elif kind == "extra":
            words += [words[rng.randrange(len(words))] for _ in range(rng.randint(1, 20))]
        elif kind == "swap":
            j = rng.randrange(len(words))
            words[k], words[j] = words[j], words[k]
        else:
            words[k] = (re_, im + (1 << (bits - 1)))  # one past the largest part when im >= 0
        notes.append(kind)
    form = rng.choice(["plain", "plain", "comments", "address", "upper", "padded", "garbage", "csv", "cut"])
    notes.append(form)
    if form == "csv":
        path = os.path.join(tmp, "dump.csv")
        write_text(path, ("re,im\n" + "".join("%d,%d\n" % w for w in words)).encode())
        return [path], notes
    if packing == "split":
        texts = [["%0*x" % ((bits + 3) // 4, w[p] & ((1 << bits) - 1)) if -(1 << (bits - 1)) <= w[p] < 1 << (bits - 1)
                  else "%x" % (w[p] & ((1 << 40) - 1)) for w in words] for p in (0, 1)]
    else:
        texts = [[word_text(w, bits, packing) if all(-(1 << (bits - 1)) <= p < 1 << (bits - 1) for p in w)
                  else "%x" % ((w[0] & ((1 << 40) - 1)) << 40) for w in words]]
    paths = []
    for part, lines in enumerate(texts):
        lines = list(lines)
        if lines and form == "comments":
            lines = ["// dump"] + [l + (" // w" if i % 5 == 0 else "") for i, l in enumerate(lines)] + ["", "/* end */"]
        elif lines and form == "address":
            at = rng.randrange(len(lines))
            lines.insert(at, "@%x" % (at if rng.random() < 0.7 else at + 1))
        elif form == "upper":
            lines = [l.upper() for l in lines]
        elif form == "padded":
            lines = ["000" + l for l in lines]
        elif lines and form == "garbage":
            lines.insert(rng.randrange(len(lines)), rng.choice(["zz", "0x", "12g4", "x", "?", "_"]))
        elif lines and form == "cut":
            k = rng.randrange(len(lines))
            lines[k] = lines[k][:-1]
        path = os.path.join(tmp, "dump_%d.hex" % part)
        write_text(path, ("\n".join(lines) + ("\n" if lines else "")).encode())
        paths.append(path)
    return paths, notes


def exponent_dump(rng, d, tmp, frames):
    lines, at = data_lines(read_text(os.path.join(d, "exponents.hex")))
    values = [lines[k].decode() for k in at][:frames]
    if values and rng.random() < 0.3:
        k = rng.randrange(len(values))
        values[k] = rng.choice(["%02x" % rng.randrange(256), "x", "1ff"])
    if rng.random() < 0.1:
        values.append("00")
    path = os.path.join(tmp, "exp.hex")
    write_text(path, ("\n".join(values) + "\n").encode())
    return path


def main():
    global VECTORS, COMPARE
    VECTORS, COMPARE = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    cases = int(sys.argv[3]) if len(sys.argv) > 3 else 3000
    seed = int(sys.argv[4]) if len(sys.argv) > 4 else 20240601
    rng = random.Random(seed)
    tmp = tempfile.mkdtemp(prefix="fft-compare-fuzz-")
    try:
        bases = {}
        for name, n, options in BASES:
            d = os.path.join(tmp, "base-" + name)
            r = subprocess.run([VECTORS, "--quiet", "--no-accuracy", "--stimulus", "mix", "--frames", str(FRAMES),
                                "--points", str(n), "--out", d, *options], capture_output=True, text=True, timeout=300)
            if r.returncode != 0:
                sys.exit("fft-vectors %s: %s" % (options, r.stderr))
            s = read_summary(d)
            bases[name] = (d, s, set_words(d, s))
        agreed = {True: 0, False: 0}
        for case in range(cases):
            name = rng.choice(sorted(bases))
            base, s, words = bases[name]
            d = os.path.join(tmp, "set")
            shutil.rmtree(d, ignore_errors=True)
            shutil.copytree(base, d)
            notes = [name]
            for _ in range(rng.choice([0, 0, 1, 1, 2])):
                notes.append(set_mutation(rng, d, name))
            frames_opt = None
            dumped = words
            if rng.random() < 0.15:
                frames_opt = rng.randint(0, FRAMES + 1)
                notes.append("--frames %d" % frames_opt)
                if rng.random() < 0.7:
                    dumped = words[:frames_opt * s["n"]]
            work = os.path.join(tmp, "dumps")
            shutil.rmtree(work, ignore_errors=True)
            os.mkdir(work)
            dump, dump_notes = make_dump(rng, dumped, s["bits"], s["packing"], work)
            notes += dump_notes
            if rng.random() < 0.03:
                # A second file of imaginary parts where the set packs both
                # parts, or the split pair's second file left out.
                dump = dump[:1] if len(dump) == 2 else dump + dump
                notes.append("%d dump files" % len(dump))
            args = [d] + dump + ([] if frames_opt is None else ["--frames", str(frames_opt)])
            exponents, no_exponents = None, False
            if name == "bfp":
                choice = rng.random()
                if choice < 0.8:
                    exponents = exponent_dump(rng, base, work, len(dumped) // s["n"])
                    args += ["--exponents", exponents]
                elif choice < 0.9:
                    no_exponents = True
                    args += ["--no-exponents"]
            r = subprocess.run([COMPARE, *args], capture_output=True, text=True, timeout=120)
            if r.returncode not in (0, 1, 2) or "runtime error" in r.stderr or "Sanitizer" in r.stderr:
                sys.exit("case %d (%s): fft-compare ended with %d: %s" % (case, notes, r.returncode, r.stderr[-2000:]))
            plain = plain_match(d, dump, exponents, no_exponents, frames_opt)
            if (r.returncode == 0) != plain:
                sys.exit("case %d (%s): fft-compare says %s, the plain comparer %s\n%s%s" % (
                    case, notes, "match" if r.returncode == 0 else "status %d" % r.returncode,
                    "match" if plain else "no match", r.stdout[-3000:], r.stderr[-2000:]))
            agreed[plain] += 1
        print("%d cases (seed %d): both say match in %d, both say no match in %d" %
              (cases, seed, agreed[True], agreed[False]))
    finally:
        shutil.rmtree(tmp)


if __name__ == "__main__":
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    main()
