#!/usr/bin/env python3
"""Synthesises the reference core with yosys and writes its resource table.

    synth.py [--out FILE] [--work DIR] [--jobs J] [--vectors PROGRAM]

For every configuration below, two targets: yosys's generic `synth` (cells
of its internal gate library; memories become flip-flops there) and
`synth_ecp5` (Lattice ECP5: LUT4, TRELLIS_FF, MULT18X18D, RAM). The table
(Markdown) goes to standard output and, with --out, to FILE. The ROMs are
initialised from the model's ROM files of each N, those of a one-frame set
of fft-vectors (PROGRAM; default $FFT_VECTORS, else the build's
build/apps/fft-vectors/fft-vectors).
"""
import argparse
import concurrent.futures
import json
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCES = [os.path.join(HERE, f) for f in ("radix4_core.sv", "cmplx_mul_3.sv", "phase_rom.sv", "fft_r4dif.sv")]
# (N, input width, SATURATE)
CONFIGS = [(16, 16, 0), (16, 17, 0), (16, 17, 1), (64, 16, 0), (64, 17, 0), (64, 17, 1), (256, 16, 0)]
TARGETS = ("generic", "ecp5")


def rom_files(work, n, vectors):
    """The set's ROM files of N points in $readmemh form."""
    out = os.path.join(work, f"set{n}")
    subprocess.run([vectors, "--points", str(n), "--stimulus", "dc", "--frames", "1", "--formats", "hex", "--quiet",
                    "--no-accuracy", "--out", out], check=True)
    mems = []
    for part in ("cos", "sin"):
        mem = os.path.join(work, f"{part}{n}.mem")
        subprocess.run([sys.executable, os.path.join(HERE, "coe2mem.py"), "--depth", str(n),
                        os.path.join(out, f"{part}{n}15b.coe"), mem], check=True)
        mems.append(mem)
    return mems


def run_yosys(work, n, width, saturate, target, cos_mem, sin_mem):
    tag = f"n{n}-w{width}-s{saturate}-{target}"
    coarse, fine = (os.path.join(work, f"{tag}-{s}.json") for s in ("coarse", "fine"))
    lines = [f"read_verilog -defer -sv {' '.join(SOURCES)}",
             f'chparam -set N {n} -set IN_W {width} -set SATURATE {saturate} -set COS_MEM "{cos_mem}" '
             f'-set SIN_MEM "{sin_mem}" fft_r4dif',
             "hierarchy -top fft_r4dif"]
    if target == "generic":
        # The multipliers are counted in the coarse netlist, before they
        # become gates.
        lines += ["synth -top fft_r4dif -flatten -run :fine", f"tee -q -o {coarse} stat -json",
                  "synth -top fft_r4dif -flatten -run fine:"]
    else:
        lines += ["synth_ecp5 -top fft_r4dif"]
    lines += [f"tee -q -o {fine} stat -json"]
    script = os.path.join(work, f"{tag}.ys")
    with open(script, "w", encoding="ascii") as f:
        f.write("\n".join(lines) + "\n")
    log = os.path.join(work, f"{tag}.log")
    with open(log, "w", encoding="ascii") as f:
        result = subprocess.run(["yosys", "-q", "-s", script], stdout=f, stderr=subprocess.STDOUT)
    if result.returncode != 0:
        raise RuntimeError(f"yosys failed for N = {n}, {width}-bit inputs, SATURATE {saturate}, {target} (log: {log})")

    def cells(path):
        with open(path, encoding="ascii") as f:
            return json.load(f)["design"]["num_cells_by_type"]
    by_type = cells(fine)
    total = sum(by_type.values())
    if target == "generic":
        coarse_types = cells(coarse)
        ffs = sum(c for t, c in by_type.items() if "DFF" in t or "DLATCH" in t)
        muls = sum(coarse_types.get(t, 0) for t in ("$mul", "$macc"))
        ram = "in flip-flops"
    else:
        ffs = by_type.get("TRELLIS_FF", 0)
        muls = by_type.get("MULT18X18D", 0)
        parts = [f"{by_type[t]} {t}" for t in ("DP16KD", "TRELLIS_DPR16X4") if by_type.get(t)]
        ram = ", ".join(parts) or "none"
        total = f"{total} ({by_type.get('LUT4', 0)} LUT4)"
    return n, width, saturate, target, total, ffs, muls, ram


def main():
    ap = argparse.ArgumentParser(description="Resource table of the reference core (yosys).")
    ap.add_argument("--out", help="also write the table to this file")
    ap.add_argument("--work", help="keep the scripts, logs and netlist statistics here")
    ap.add_argument("--jobs", type=int, default=min(8, os.cpu_count() or 1))
    ap.add_argument("--vectors", default=os.environ.get("FFT_VECTORS") or
                    os.path.join(HERE, "..", "build", "apps", "fft-vectors", "fft-vectors"),
                    help="the fft-vectors program that writes the ROM files")
    args = ap.parse_args()
    if not os.access(args.vectors, os.X_OK):
        print(f"synth: {args.vectors}: no fft-vectors program there; build the project "
              "(cmake --build build) or give --vectors PROGRAM", file=sys.stderr)
        return 2
    with tempfile.TemporaryDirectory() as tmp:
        work = os.path.abspath(args.work or tmp)
        os.makedirs(work, exist_ok=True)
        try:
            roms = {n: rom_files(work, n, args.vectors) for n in sorted({c[0] for c in CONFIGS})}
        except subprocess.CalledProcessError as e:
            print(f"synth: {e}", file=sys.stderr)
            return 1
        jobs = [(n, w, s, t) for n, w, s in CONFIGS for t in TARGETS]
        with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
            try:
                rows = list(pool.map(lambda j: run_yosys(work, *j, *roms[j[0]]), jobs))
            except RuntimeError as e:
                print(f"synth: {e}", file=sys.stderr)
                return 1
    version = subprocess.run(["yosys", "-V"], capture_output=True, text=True).stdout.strip()
    out = ["| core | target | cells | flip-flops | multipliers | RAM |", "|---|---|---|---|---|---|"]
    for n, width, saturate, target, total, ffs, muls, ram in rows:
        name = "generic (`synth`)" if target == "generic" else "ECP5 (`synth_ecp5`)"
        core = f"N = {n}, {width}-bit input" + (", saturating" if saturate else "")
        out.append(f"| {core} | {name} | {total} | {ffs} | {muls} | {ram} |")
    out.append("")
    out.append(f"({version}; `rtl/synth.py`)")
    text = "\n".join(out) + "\n"
    sys.stdout.write(text)
    if args.out:
        with open(args.out, "w", encoding="utf-8") as f:
            f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
