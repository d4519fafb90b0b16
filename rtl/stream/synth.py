#!/usr/bin/env python3
"""Synthesises the streaming core with yosys and places it with nextpnr-ice40;
writes its resource and clock table.

    synth.py [--out FILE] [--work DIR] [--rtl PROGRAM]

For every configuration below: yosys synth_ice40 -dsp (iCE40 UP5K cells:
SB_LUT4, flip-flops, SB_MAC16 multipliers, SB_RAM40_4K block RAM), and
synth_ice40 without DSPs placed and routed by nextpnr-ice40 on an HX8K
(ct256; the UP5K's 39 pins cannot take the core's 74), whose Fmax it
reports; a design that does not fit says so. The core comes from fft-rtl
(PROGRAM; default $FFT_RTL, else the build's), its taps left open. The
table (Markdown) goes to standard output and, with --out, to FILE.
"""
import argparse
import concurrent.futures
import glob
import os
import re
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCES = sorted(glob.glob(os.path.join(HERE, "fft_stream*.sv")))
# (name, fft-rtl options)
CONFIGS = [("N = 16", ["--points", "16"]),
           ("N = 64", ["--points", "64"]),
           ("N = 64, 4-multiply, digit-reversed", ["--points", "64", "--product", "4-multiply",
                                                   "--order", "digit-reversed"]),
           ("N = 256", ["--points", "256"])]

WRAPPER = """module fft_stream_synth (
  input logic clk, rst, s_axis_tvalid, s_axis_tlast, m_axis_tready,
  output logic s_axis_tready, m_axis_tvalid, m_axis_tlast,
  input logic [{iw}:0] s_axis_tdata, input logic [0:0] s_axis_tuser,
  output logic [{ow}:0] m_axis_tdata, output logic [2:0] m_axis_tuser);
  fft_stream_top core (.clk, .rst, .s_axis_tvalid, .s_axis_tready, .s_axis_tdata, .s_axis_tlast, .s_axis_tuser,
    .m_axis_tvalid, .m_axis_tready, .m_axis_tdata, .m_axis_tlast, .m_axis_tuser, .tap_valid(), .tap_re(),
    .tap_im(), .latency());
endmodule
"""


def cells(stat):
    found = {}
    for line in stat.splitlines():
        m = re.match(r"\s+(\S+)\s+(\d+)$", line)
        if m:
            found[m.group(1)] = found.get(m.group(1), 0) + int(m.group(2))
    return found


def run(work, index, name, options, rtl):
    d = os.path.join(work, f"c{index}")
    subprocess.run([rtl, *options, "--out", d, "--quiet"], check=True)
    top = open(os.path.join(d, "fft_stream_top.sv")).read()
    iw = int(re.search(r"s_axis_tdata", top) and re.search(r"\[(\d+):0\]\s+s_axis_tdata", top).group(1))
    ow = int(re.search(r"\[(\d+):0\]\s+m_axis_tdata", top).group(1))
    with open(os.path.join(d, "wrap.sv"), "w") as f:
        f.write(WRAPPER.format(iw=iw, ow=ow))
    files = " ".join([os.path.join(d, "wrap.sv"), os.path.join(d, "fft_stream_top.sv")] + SOURCES)
    row = {}
    for kind, flags in (("up5k", "-dsp"), ("hx8k", "")):
        stat = os.path.join(d, f"{kind}.stat")
        script = (f"read_verilog -defer -sv -DSYNTHESIS {files}\nhierarchy -top fft_stream_synth\n"
                  f"synth_ice40 {flags} -top fft_stream_synth -json {d}/{kind}.json\ntee -q -o {stat} stat\n")
        with open(os.path.join(d, f"{kind}.ys"), "w") as f:
            f.write(script)
        r = subprocess.run(["yosys", "-q", "-s", os.path.join(d, f"{kind}.ys")], capture_output=True, text=True)
        if r.returncode != 0:
            raise RuntimeError(f"yosys failed for {name} ({kind}): {r.stdout[-500:]}{r.stderr[-500:]}")
        row[kind] = cells(open(stat).read())
    r = subprocess.run(["nextpnr-ice40", "--hx8k", "--package", "ct256", "--json", f"{d}/hx8k.json",
                        "--pcf-allow-unconstrained", "--freq", "12", "--seed", "1"],
                       capture_output=True, text=True)
    fmax = re.findall(r"Max frequency for clock .*?: ([\d.]+) MHz", r.stdout + r.stderr)
    row["fmax"] = f"{float(fmax[-1]):.1f} MHz" if r.returncode == 0 and fmax else "does not fit"
    return name, row


def main():
    ap = argparse.ArgumentParser(description="Resource and clock table of the streaming core.")
    ap.add_argument("--out")
    ap.add_argument("--work")
    ap.add_argument("--rtl", default=os.environ.get("FFT_RTL") or
                    os.path.join(HERE, "..", "..", "build", "apps", "fft-rtl", "fft-rtl"))
    args = ap.parse_args()
    if not os.access(args.rtl, os.X_OK):
        print(f"synth: {args.rtl}: no fft-rtl there; build the project or give --rtl PROGRAM", file=sys.stderr)
        return 2
    with tempfile.TemporaryDirectory() as tmp:
        work = os.path.abspath(args.work or tmp)
        os.makedirs(work, exist_ok=True)
        with concurrent.futures.ThreadPoolExecutor(4) as pool:
            try:
                rows = list(pool.map(lambda c: run(work, c[0], *c[1], args.rtl), enumerate(CONFIGS)))
            except (RuntimeError, subprocess.CalledProcessError) as e:
                print(f"synth: {e}", file=sys.stderr)
                return 1
    ff = lambda c: sum(v for k, v in c.items() if k.startswith("SB_DFF"))
    out = ["| core | UP5K: LUT4 | flip-flops | SB_MAC16 | SB_RAM40_4K | HX8K (no DSP): LUT4 | Fmax (nextpnr) |",
           "|---|---|---|---|---|---|---|"]
    for name, r in rows:
        u, h = r["up5k"], r["hx8k"]
        out.append(f"| {name} | {u.get('SB_LUT4', 0)} | {ff(u)} | {u.get('SB_MAC16', 0)} | "
                   f"{u.get('SB_RAM40_4K', 0)} | {h.get('SB_LUT4', 0)} | {r['fmax']} |")
    version = subprocess.run(["yosys", "-V"], capture_output=True, text=True).stdout.strip()
    out += ["", f"({version}, nextpnr-ice40 --hx8k seed 1; `rtl/stream/synth.py`)"]
    text = "\n".join(out) + "\n"
    sys.stdout.write(text)
    if args.out:
        with open(args.out, "w") as f:
            f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
