"""A model of the datapath written from docs/datapath.md alone ("The
transform, step by step"), in numpy, and fft-vectors sets of a seeded
random table of datapaths compared with it: every input word (from the
input values), the ROM files, every output and rank word, every exponent,
both overflow counts of every frame and every float image, exactly; and the
float images against a direct transform of the input values within the
page's bound. Nothing here reads the tool's code.

Usage: datapath_model.py FFT-VECTORS [SETS]; FFT16_MODEL_SEED picks
another table.
"""
import json
import math
import os
import random
import subprocess
import sys
import tempfile

import numpy as np

I64 = np.int64


# ---- the two primitives --------------------------------------------------

def shift(v, n, rounding):
    """Drops n low bits (n a whole number, or an array of 0 and 1 a frame)."""
    if isinstance(n, np.ndarray):
        return np.where(n == 1, shift(v, 1, rounding), v)
    if n == 0:
        return v
    if rounding == "truncate":
        return v >> n
    half = I64(1) << (n - 1)
    if rounding == "half-up":
        return (v + half) >> n
    q = v >> n
    rest = v - (q << n)
    return q + ((rest > half) | ((rest == half) & ((q & 1) == 1)))


class Counts:
    """The adder and multiplier overflows of each frame."""

    def __init__(self, frames):
        self.adder = np.zeros(frames, dtype=I64)
        self.multiplier = np.zeros(frames, dtype=I64)


def cut(v, bits, overflow, tally):
    """v held in a register of `bits` bits; a change is one overflow a part
    in the tally (a frame's row of counts)."""
    lo, hi = -(I64(1) << (bits - 1)), (I64(1) << (bits - 1)) - 1
    if overflow == "wrap":
        r = ((v - lo) & ((I64(1) << bits) - 1)) + lo
    else:
        r = np.clip(v, lo, hi)
    tally += (r != v).reshape(v.shape[0], -1).sum(axis=1) if v.ndim == 2 else 0
    return r


# ---- the words and images of the page -------------------------------------

def quantise_input(x, frac):
    """round(x 2^F), halves away from zero; a word of 2^F is 2^F - 1."""
    d = np.asarray(x, dtype=np.float64) * 2.0 ** frac
    w = (np.sign(d) * np.floor(np.abs(d) + 0.5)).astype(I64)
    return np.where(w == I64(1) << frac, w - 1, w)


def phase_factors(n, phase_bits):
    """Real and imaginary words and float images of W^0 .. W^(N-1)."""
    g = phase_bits - 1
    step = 8 * math.atan(1.0) / n
    theta = 0.0
    wr, wi, fr, fi = [], [], [], []

    def q(v):
        x = v * 2.0 ** g
        e = int(math.copysign(math.floor(abs(x) + 0.5), x))
        return e - 1 if e == 1 << g else e

    for _ in range(n):
        c, s = math.cos(theta), math.sin(theta)
        cf, sf = np.float32(c), np.float32(s)
        if phase_bits <= 24:
            wr.append(q(float(cf)))
            wi.append(q(-float(sf)))
        else:
            wr.append(q(c))
            wi.append(q(-s))
        fr.append(cf)
        fi.append(-sf)
        theta = theta + step
    wr[0] = 1 << g
    return (np.array(wr, dtype=I64), np.array(wi, dtype=I64), np.array(fr, dtype=np.float32),
            np.array(fi, dtype=np.float32))


def f32(x):
    """One operation evaluated in double, rounded once to float."""
    return np.asarray(x, dtype=np.float64).astype(np.float32)


def digitrev(p, ranks):
    q = 0
    for _ in range(ranks):
        q, p = 4 * q + (p & 3), p >> 2
    return q


class Datapath:
    def __init__(self, d):
        """d: the description as summary.json's "datapath" holds it."""
        self.n = d["points"]
        self.ranks = int(round(math.log(self.n, 4)))
        self.b, self.p = d["input_bits"], d["phase_bits"]
        self.f, self.g = self.b - 1, self.p - 1
        sc = d["scaling"]
        self.scaling = sc if isinstance(sc, str) else [int(s) for s in sc]
        r = self.ranks
        if self.scaling == "unscaled":
            least = (self.b + 2 * r + 2, self.b + 2 * r + 2)
        elif self.scaling == "block-float":
            least = (self.b + 2, self.b + 2)
        else:
            e = 0 if self.scaling == "halve" else sum(2 - s for s in self.scaling)
            least = (self.b + 1 + e, self.b + e)
        self.a = d["adder_bits"] or least[0]
        self.m = d["multiplier_bits"] or least[1]
        self.rounding, self.overflow = d["rounding"], d["overflow"]
        self.product, self.direction, self.order = d["product"], d["direction"], d["order"]
        self.w = phase_factors(self.n, self.p)

    def stage_shifts(self, rank, re, im):
        """(first, second) of the rank: numbers, or arrays of one a frame."""
        if self.scaling == "block-float":
            top = np.maximum(np.where(re < 0, -re - 1, re).max(axis=1), np.where(im < 0, -im - 1, im).max(axis=1))
            b = np.array([int(t).bit_length() for t in top])
            s = np.clip(b + 2 - self.f, 0, 2)
        else:
            s = 2 if self.scaling == "halve" else 0 if self.scaling == "unscaled" else self.scaling[rank]
            s = np.full(re.shape[0], s)
        return s, (s >= 1).astype(I64)[:, None], (s == 2).astype(I64)[:, None]

    def product_of(self, x, e, c):
        """x (words re, im; images re, im) times W^e, e an array of the
        butterflies' exponents."""
        xr, xi, yr, yi = x
        wr, wi = self.w[0][e][None, :], self.w[1][e][None, :]
        vr, vi = self.w[2][e][None, :].astype(np.float64), self.w[3][e][None, :].astype(np.float64)
        a, m, g, rd, ov = self.a, self.m, self.g, self.rounding, self.overflow
        yr64, yi64 = yr.astype(np.float64), yi.astype(np.float64)
        if self.product == "3-multiply":
            shape = xr.shape
            d2 = shift(cut(np.broadcast_to(wr - wi, shape), self.p + 1, ov, c.adder), 1, rd)
            d3 = shift(cut(np.broadcast_to(wr + wi, shape), self.p + 1, ov, c.adder), 1, rd)
            d1 = shift(cut(xr - xi, a, ov, c.adder), 1, rd)
            p1 = cut(shift(d1 * wi, g - 1, rd), m, ov, c.multiplier)
            p2 = cut(shift(xr * d2, g - 1, rd), m, ov, c.multiplier)
            p3 = cut(shift(xi * d3, g - 1, rd), m, ov, c.multiplier)
            re = cut(p1 + p2, a, ov, c.adder)
            im = cut(p1 + p3, a, ov, c.adder)
            h2 = f32(vr - vi).astype(np.float64) * 0.5
            h3 = f32(vr + vi).astype(np.float64) * 0.5
            h1 = f32(yr64 - yi64).astype(np.float64) * 0.5
            q1 = f32(h1 * vi * 2).astype(np.float64)
            q2 = f32(yr64 * h2 * 2).astype(np.float64)
            q3 = f32(yi64 * h3 * 2).astype(np.float64)
            return re, im, f32(q1 + q2), f32(q1 + q3)
        rr = cut(shift(wr * xr, g, rd), m, ov, c.multiplier)
        ii = cut(shift(wi * xi, g, rd), m, ov, c.multiplier)
        ir = cut(shift(wi * xr, g, rd), m, ov, c.multiplier)
        ri = cut(shift(wr * xi, g, rd), m, ov, c.multiplier)
        return (cut(rr - ii, a, ov, c.adder), cut(ir + ri, a, ov, c.adder), f32(vr * yr64 - vi * yi64),
                f32(vi * yr64 + vr * yi64))

    def run(self, re, im, fre, fim):
        """Frames (rows) of input words and images: the output words and
        images in the set's order, the words after each rank, the exponents
        and the counts."""
        re, im = re.astype(I64).copy(), im.astype(I64).copy()
        fre, fim = fre.astype(np.float32).copy(), fim.astype(np.float32).copy()
        if self.direction == "inverse":
            re, im, fre, fim = im, re, fim, fre
        n, frames = self.n, re.shape[0]
        c = Counts(frames)
        exponent = np.zeros(frames, dtype=I64)
        after = []
        a, ov, rd = self.a, self.overflow, self.rounding
        for r in range(self.ranks):
            span = n >> (2 * (r + 1))
            base = np.array([g * 4 * span + k for g in range(4 ** r) for k in range(span)])
            k = np.array([k for _ in range(4 ** r) for k in range(span)])
            idx = [base + j * span for j in range(4)]
            s, f1, f2 = self.stage_shifts(r, re, im)
            exponent += s
            x = [(re[:, i], im[:, i], fre[:, i], fim[:, i]) for i in idx]

            def add(u, v, sign):
                return (cut(u[0] + sign * v[0], a, ov, c.adder), cut(u[1] + sign * v[1], a, ov, c.adder),
                        f32(u[2].astype(np.float64) + sign * v[2].astype(np.float64)),
                        f32(u[3].astype(np.float64) + sign * v[3].astype(np.float64)))

            def scaled(u, n_):
                return (shift(u[0], n_, rd), shift(u[1], n_, rd), f32(u[2] * np.where(n_ == 1, 0.5, 1.0)),
                        f32(u[3] * np.where(n_ == 1, 0.5, 1.0)))

            t0, t1, t2 = add(x[0], x[2], 1), add(x[0], x[2], -1), add(x[1], x[3], 1)
            t3 = (cut(x[1][1] - x[3][1], a, ov, c.adder), cut(x[3][0] - x[1][0], a, ov, c.adder),
                  f32(x[1][3].astype(np.float64) - x[3][3]), f32(x[3][2].astype(np.float64) - x[1][2]))
            t0, t1, t2, t3 = (scaled(t, f1) for t in (t0, t1, t2, t3))
            y = [add(t0, t2, 1), add(t1, t3, 1), add(t0, t2, -1), add(t1, t3, -1)]
            y = [scaled(u, f2) for u in y]
            for j in (1, 2, 3):
                y[j] = self.product_of(y[j], j * k * 4 ** r, c)
            for j in range(4):
                re[:, idx[j]], im[:, idx[j]], fre[:, idx[j]], fim[:, idx[j]] = y[j]
            after.append((re.copy(), im.copy()))
        if self.order == "natural":
            perm = np.array([digitrev(p, self.ranks) for p in range(n)])
            re, im, fre, fim = re[:, perm], im[:, perm], fre[:, perm], fim[:, perm]
        if self.direction == "inverse":
            re, im, fre, fim = im, re, fim, fre
        return re, im, fre, fim, after, exponent, c


# ---- reading a set -------------------------------------------------------

def read_csv(path):
    with open(path) as f:
        head = f.readline().strip().split(",")
        rows = [l.strip().split(",") for l in f if l.strip()]
    return {h: [r[k] for r in rows] for k, h in enumerate(head)}


def hex_words(path):
    with open(path) as f:
        return [int(l, 16) for l in (l.strip() for l in f) if l and not l.startswith("//")]


def signed(v, bits):
    v &= (1 << bits) - 1
    return v - (1 << bits) if v >> (bits - 1) else v


def hex_parts(folder, names, packing, bits):
    """(re, im) of a hex file of the set, or of its two split files."""
    if packing == "split":
        return ([signed(w, bits) for w in hex_words(os.path.join(folder, names[0]))],
                [signed(w, bits) for w in hex_words(os.path.join(folder, names[1]))])
    words = hex_words(os.path.join(folder, names[0]))
    hi, lo = [signed(w >> bits, bits) for w in words], [signed(w, bits) for w in words]
    return (hi, lo) if packing == "re-im" else (lo, hi)


def rom_words(path):
    with open(path) as f:
        text = f.read()
    head, data = text.split("MemData=")
    width = int(head.split("Data_Width=")[1].split(";")[0])
    return width, [int(w.strip().rstrip(","), 16) for w in data.split() if w.strip()]


# ---- the table of datapaths -----------------------------------------------

KINDS = ["random", "impulse", "tone", "dc", "corners", "overflow", "mix"]


def draw(g, k):
    """Datapath k and its run; the modes take turns, the rest is drawn."""
    while True:
        n = g.choice([16, 16, 64, 64, 256, 1024, 4096]) if k % 10 else 4096
        ranks = int(round(math.log(n, 4)))
        scaling = ["halve", "schedule", "unscaled", "block-float"][k % 4]
        if scaling == "schedule":
            scaling = ",".join(str(g.randrange(3)) for _ in range(ranks))
        b = g.randrange(8, 32)
        p = g.choice([16, g.randrange(8, 32)])
        d = Datapath({"points": n, "input_bits": b, "phase_bits": p, "adder_bits": 0, "multiplier_bits": 0,
                      "scaling": scaling if scaling[0].isalpha() else scaling.split(","), "rounding": "truncate",
                      "overflow": "wrap", "product": "3-multiply", "direction": "forward", "order": "natural"})
        # 0: as the scaling needs; 1: the same widths given; 2: wider; 3:
        # products wider than the adders, whose post-adders can then overflow
        given = 3 if k % 20 == 9 else g.randrange(4)
        extra = {2: (g.randrange(4), g.randrange(4)), 3: (0, g.randrange(2, 4))}.get(given, (0, 0))
        adder, multiplier = d.a + extra[0], d.m + extra[1]
        if adder <= 32 and multiplier <= 32 and p <= 31:
            break
    args = ["--points", str(n), "--input-bits", str(b), "--phase-bits", str(p), "--scaling", scaling,
            "--rounding", ["truncate", "half-up", "convergent"][k % 3], "--overflow", g.choice(["wrap", "saturate"]),
            "--product", g.choice(["3-multiply", "4-multiply"]), "--direction", ["forward", "inverse"][k // 2 % 2],
            "--order", ["natural", "digit-reversed"][k // 3 % 2], "--packing", g.choice(["re-im", "im-re", "split"])]
    if given:
        args += ["--adder-bits", str(adder), "--multiplier-bits", str(multiplier)]
    frames = 1 if n == 4096 else g.randrange(1, 5)
    width = None
    if k % 5 == 4:
        # Values beyond full scale, in input words wider than the samples:
        # the first adder stage cuts their sums.
        width = min(32, b + g.randrange(1, 5))
        top = ((1 << (width - 1)) - 1) / 2.0 ** (b - 1)  # the largest value the words hold
        rows = [" ".join("%r %r" % (g.uniform(-top, top), g.uniform(-top, top)) for _ in range(n))
                for _ in range(frames)]
        source = ["--input", "in.dat"]
        text = "\n".join(rows) + "\n"
    else:
        source = ["--stimulus", g.choice(KINDS), "--frames", str(frames), "--seed", str(g.randrange(1 << 32)),
                  # (above 1 the values need wider words, at most 32 bits)
                  "--amplitude", g.choice(["0.1", "0.5", "1", "1.5", "0.9"] if b + 2 <= 32 else ["0.5", "1"])]
        text = None
        # (amplitudes up to 1.5, the overflow kind's peaks up to 3: b + 2 bits)
        if g.randrange(3) == 0 and b + 2 <= 32:
            width = g.randrange(b + 2, 33)
    if width:
        args += ["--input-width", str(width)]
    args += source + ["--formats", "hex,csv,jsonl"]
    if g.randrange(3) == 0:
        args.append("--ranks")
    if g.randrange(2):
        args.append("--no-accuracy")
    return args, text


# ---- one set against the model --------------------------------------------

U = 2.0 ** -24


def check_set(folder):
    """Every word, count and image of the set against the model; the float
    images against the direct transform. Returns a list of faults."""
    with open(os.path.join(folder, "summary.json")) as f:
        s = json.load(f)
    d = Datapath(s["datapath"])
    n, packing = d.n, s["packing"]
    faults = []
    t = read_csv(os.path.join(folder, "vectors.csv"))
    frames = len(t["frame"]) // n
    shape = (frames, n)
    col = lambda name, kind: np.array(t[name], dtype=kind).reshape(shape)
    in_re, in_im = col("in_re", np.float32), col("in_im", np.float32)
    in_rx, in_ix = col("in_rx", np.int64), col("in_ix", np.int64)
    if not (np.array_equal(quantise_input(in_re, d.f), in_rx) and np.array_equal(quantise_input(in_im, d.f), in_ix)):
        faults.append("input words are not the quantiser's of the input values")
    hin = hex_parts(folder, ["input_re.hex", "input_im.hex"] if packing == "split" else ["input.hex"], packing,
                    s["input"]["part_bits"])
    if not (np.array_equal(np.array(hin[0]).reshape(shape), in_rx)
            and np.array_equal(np.array(hin[1]).reshape(shape), in_ix)):
        faults.append("input.hex differs from vectors.csv")

    re, im, fre, fim, after, exponent, counts = d.run(in_rx, in_ix, in_re, in_im)

    for m, name in [(0, s["rom"]["cos"]["file"]), (1, s["rom"]["sin"]["file"])]:
        width, words = rom_words(os.path.join(folder, name))
        if width != d.g or words != [int(w) & ((1 << d.g) - 1) for w in d.w[m]]:
            faults.append("%s: not the page's phase factors" % name)
    hout = hex_parts(folder, ["output_re.hex", "output_im.hex"] if packing == "split" else ["output.hex"], packing,
                     d.a)
    got_re, got_im = np.array(hout[0]).reshape(shape), np.array(hout[1]).reshape(shape)
    for f in range(frames):
        if not (np.array_equal(got_re[f], re[f]) and np.array_equal(got_im[f], im[f])):
            bad = np.nonzero((got_re[f] != re[f]) | (got_im[f] != im[f]))[0]
            faults.append("frame %d: %d output words differ, first at %d: (%d, %d), the model (%d, %d)" % (
                f, len(bad), bad[0], got_re[f][bad[0]], got_im[f][bad[0]], re[f][bad[0]], im[f][bad[0]]))
    if not (np.array_equal(col("out_rx", np.int64), re) and np.array_equal(col("out_ix", np.int64), im)):
        faults.append("vectors.csv's output words differ from the model's")
    img_re, img_im = col("out_re", np.float32), col("out_im", np.float32)
    if not (np.array_equal(img_re, fre) and np.array_equal(img_im, fim)):
        bad = np.nonzero(((img_re != fre) | (img_im != fim)).ravel())[0]
        faults.append("%d float images differ, first at row %d: %r, the model %r" % (
            len(bad), bad[0], (img_re.ravel()[bad[0]], img_im.ravel()[bad[0]]),
            (fre.ravel()[bad[0]], fim.ravel()[bad[0]])))
    if "rank_vectors" in s:
        rv = s["rank_vectors"]
        for r, names in enumerate(rv["ranks"] + [rv["reversed"]]):
            want = after[min(r, d.ranks - 1)]
            got = hex_parts(folder, names, packing, rv["part_bits"])
            if not (np.array_equal(np.array(got[0]).reshape(shape), want[0])
                    and np.array_equal(np.array(got[1]).reshape(shape), want[1])):
                faults.append("%s: not the words after rank %d" % (names[0], min(r, d.ranks - 1)))
    with open(os.path.join(folder, "frames.jsonl")) as f:
        records = [json.loads(l) for l in f]
    for f, rec in enumerate(records):
        want = (int(counts.adder[f]), int(counts.multiplier[f]))
        if (rec["adder_wraps"], rec["multiplier_wraps"]) != want:
            faults.append("frame %d: overflows (adder, multiplier) %r, the model %r" % (
                f, (rec["adder_wraps"], rec["multiplier_wraps"]), want))
        if d.scaling == "block-float" and rec["exponent"] != exponent[f]:
            faults.append("frame %d: exponent %d, the model %d" % (f, rec["exponent"], exponent[f]))

    # The float images against the transform of the input values (in
    # double, by numpy's FFT), scaled by 2^-e and in the set's order.
    x = in_re.astype(np.float64) + 1j * in_im.astype(np.float64)
    exact = np.fft.fft(x, axis=1) if d.direction == "forward" else np.fft.ifft(x, axis=1) * n
    if d.order == "digit-reversed":
        exact = exact[:, [digitrev(p, d.ranks) for p in range(n)]]
    exact = exact / 2.0 ** exponent[:, None]
    image = img_re.astype(np.float64) + 1j * img_im.astype(np.float64)
    for f in range(frames):
        size = np.linalg.norm(exact[f])
        bound = ((1 + 16 * U) ** d.ranks - 1) * size + 1e-12 * size + 1e-30
        if np.linalg.norm(image[f] - exact[f]) > bound:
            faults.append("frame %d: float images %.3g from the transform, bound %.3g" % (
                f, np.linalg.norm(image[f] - exact[f]), bound))
    return faults, int(counts.adder.sum() + counts.multiplier.sum())


def main():
    tool = sys.argv[1]
    sets = int(sys.argv[2]) if len(sys.argv) > 2 else 300
    seed = int(os.environ.get("FFT16_MODEL_SEED", "2027"))
    g = random.Random(seed)
    failed, overflowing = 0, 0
    with tempfile.TemporaryDirectory(prefix="fft16-model-") as tmp:
        for k in range(sets):
            args, text = draw(g, k)
            if text is not None:
                with open(os.path.join(tmp, "in.dat"), "w") as f:
                    f.write(text)
            out = os.path.join(tmp, "set%d" % k)
            r = subprocess.run([tool, "--out", out, "--quiet", "--threads", "2", *args], cwd=tmp,
                               capture_output=True, text=True, timeout=600)
            if r.returncode != 0:
                print("set %d (%s): fft-vectors status %d: %s" % (k, " ".join(args), r.returncode, r.stderr))
                failed += 1
                continue
            faults, events = check_set(out)
            overflowing += events > 0
            if faults:
                failed += 1
                print("set %d, seed %d: fft-vectors %s" % (k, seed, " ".join(args)))
                for fault in faults[:6]:
                    print("  " + fault)
            subprocess.run(["rm", "-rf", out])
    print("%d sets of seed %d against the model of the page: %d differ; %d sets overflowed somewhere" % (
        sets, seed, failed, overflowing))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
