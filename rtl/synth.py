#!/usr/bin/env python3
"""Synthesises the burst reference core and writes its resource and clock
table.

    synth.py [--out FILE] [--short FILE] [--work DIR] [--jobs J] [--vectors PROGRAM]

For every configuration below: yosys's generic `synth`, `synth_ecp5` and
`synth_ice40 -dsp` (iCE40 UP5K), and the clock from nextpnr-ice40 (see
rtl/synth_common.py: the core in a serialiser for place and route only).
The table (Markdown) goes to standard output and, with --out, to FILE;
--short writes the rows of the README's table, beside the streaming core's.
The ROMs are initialised from the model's ROM files of each N, those of a
one-frame set of fft-vectors (PROGRAM; default $FFT_VECTORS, else the
build's build/apps/fft-vectors/fft-vectors).
"""
import argparse
import concurrent.futures
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import synth_common  # noqa: E402

SOURCES = [os.path.join(HERE, f) for f in ("radix4_core.sv", "cmplx_mul_3.sv", "phase_rom.sv", "fft_r4dif.sv")]
# (N, input width, SATURATE); the README's rows are marked
CONFIGS = [(16, 16, 0, True), (16, 17, 0, False), (16, 17, 1, False), (64, 16, 0, True), (64, 17, 1, False),
           (256, 16, 0, True), (1024, 16, 0, False), (4096, 16, 0, True)]


def rom_files(work, n, vectors):
    """The quarter-wave tables of N points from the set's ROM files."""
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


def configuration(work, n, width, saturate, cos_mem, sin_mem):
    tag = f"n{n}-w{width}-s{saturate}"
    ports = [("input", 1, "clk"), ("input", 1, "rst"), ("input", 1, "s_valid"), ("output", 1, "s_ready"),
             ("input", width, "s_re"), ("input", width, "s_im"), ("input", 1, "s_last"), ("output", 1, "m_valid"),
             ("input", 1, "m_ready"), ("output", 17, "m_re"), ("output", 17, "m_im"), ("output", 1, "m_last"),
             ("output", 1, "m_misframed")]
    params = f'#(.N({n}), .IN_W({width}), .SATURATE({saturate}), .COS_MEM("{cos_mem}"), .SIN_MEM("{sin_mem}"))'
    connections = (".clk, .rst, .s_valid, .s_ready, .s_re, .s_im, .s_last, .m_valid, .m_ready, .m_re, .m_im, "
                   f".m_last, .m_misframed, .wb_valid(), .wb_rank(), .wb_addr(), .wb_re(), .wb_im()")
    top = os.path.join(work, f"{tag}-top.sv")
    with open(top, "w", encoding="ascii") as f:
        f.write(synth_common.synth_top(f"fft_r4dif {params}", ports, connections))
        f.write(synth_common.serial_top(ports))
    read = f"read_verilog -defer -sv {' '.join(SOURCES)} {top}\n"
    return synth_common.measure(work, tag, read)


def name(n, width, saturate):
    return f"N = {n}, {width}-bit input" + (", saturating" if saturate else "")


def main():
    ap = argparse.ArgumentParser(description="Resource and clock table of the burst reference core.")
    ap.add_argument("--out", help="also write the table to this file")
    ap.add_argument("--short", help="write the README's rows to this file")
    ap.add_argument("--work", help="keep the scripts, logs and netlist statistics here")
    ap.add_argument("--jobs", type=int, default=4)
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
        with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
            try:
                rows = list(pool.map(lambda c: configuration(work, *c[:3], *roms[c[0]]), CONFIGS))
            except synth_common.SynthError as e:
                print(f"synth: {e}", file=sys.stderr)
                return 1
    lines = [synth_common.LONG_HEADER, synth_common.rule(synth_common.LONG_HEADER)]
    lines += [synth_common.long_row(name(*c[:3]), r) for c, r in zip(CONFIGS, rows)]
    lines += ["", f"({synth_common.versions()}; `rtl/synth.py`)"]
    text = "\n".join(lines) + "\n"
    sys.stdout.write(text)
    if args.out:
        with open(args.out, "w", encoding="utf-8") as f:
            f.write(text)
    if args.short:
        with open(args.short, "w", encoding="utf-8") as f:
            for c, r in zip(CONFIGS, rows):
                if c[3]:
                    f.write(synth_common.short_row(f"burst, N = {c[0]}", r) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
