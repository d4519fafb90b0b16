#!/usr/bin/env python3
"""Synthesises the streaming core and writes its resource and clock table.

    synth.py [--out FILE] [--short FILE] [--calibration FILE] [--work DIR] [--rtl PROGRAM]

For every configuration below: yosys's generic `synth`, `synth_ecp5` and
`synth_ice40 -dsp` (iCE40 UP5K), and the clock from nextpnr-ice40 (see
rtl/synth_common.py: the core in a serialiser for place and route only).
The core comes from fft-rtl (PROGRAM; default $FFT_RTL, else the build's),
its taps left open. The table (Markdown) goes to standard output and, with
--out, to FILE; --short writes the rows of the README's table, beside the
burst core's; --calibration writes every configuration's datapath and
counts as JSON, the table fft-search estimates a core's resources from.
"""
import argparse
import concurrent.futures
import glob
import json
import os
import re
import subprocess
import sys
import tempfile
import tomllib

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
import synth_common  # noqa: E402

SOURCES = sorted(glob.glob(os.path.join(HERE, "fft_stream*.sv")))
# (name, fft-rtl options, in the README's table)
CONFIGS = [("N = 16", ["--points", "16"], True),
           ("N = 64", ["--points", "64"], True),
           ("N = 64, digit-reversed", ["--points", "64", "--order", "digit-reversed"], False),
           ("N = 64, 4-multiply", ["--points", "64", "--product", "4-multiply"], False),
           ("N = 64, convergent, saturating", ["--points", "64", "--rounding", "convergent", "--overflow",
                                               "saturate"], False),
           ("N = 64, 12-bit samples", ["--points", "64", "--input-bits", "12", "--phase-bits", "12"], False),
           ("N = 64, 24-bit samples", ["--points", "64", "--input-bits", "24", "--phase-bits", "24"], False),
           ("N = 256", ["--points", "256"], True),
           ("N = 1024", ["--points", "1024"], False),
           ("N = 4096", ["--points", "4096"], True)]


def run(work, index, name, options, rtl):
    d = os.path.join(work, f"c{index}")
    subprocess.run([rtl, *options, "--out", d, "--quiet"], check=True)
    top = open(os.path.join(d, "fft_stream_top.sv")).read()
    iw = int(re.search(r"\[(\d+):0\]\s+s_axis_tdata", top).group(1)) + 1
    ow = int(re.search(r"\[(\d+):0\]\s+m_axis_tdata", top).group(1)) + 1
    ports = [("input", 1, "clk"), ("input", 1, "rst"), ("input", 1, "s_axis_tvalid"),
             ("output", 1, "s_axis_tready"), ("input", iw, "s_axis_tdata"), ("input", 1, "s_axis_tlast"),
             ("input", 1, "s_axis_tuser"), ("output", 1, "m_axis_tvalid"), ("input", 1, "m_axis_tready"),
             ("output", ow, "m_axis_tdata"), ("output", 1, "m_axis_tlast"), ("output", 3, "m_axis_tuser")]
    connections = (".clk, .rst, .s_axis_tvalid, .s_axis_tready, .s_axis_tdata, .s_axis_tlast, .s_axis_tuser, "
                   ".m_axis_tvalid, .m_axis_tready, .m_axis_tdata, .m_axis_tlast, .m_axis_tuser, .tap_valid(), "
                   ".tap_re(), .tap_im(), .latency()")
    wrap = os.path.join(d, "wrap.sv")
    with open(wrap, "w") as f:
        f.write(synth_common.synth_top("fft_stream_top", ports, connections))
        f.write(synth_common.serial_top(ports))
    files = " ".join([wrap, os.path.join(d, "fft_stream_top.sv")] + SOURCES)
    row = synth_common.measure(d, "core", f"read_verilog -defer -sv -DSYNTHESIS {files}\n")
    with open(os.path.join(d, "datapath.toml"), "rb") as f:
        row["datapath"] = tomllib.load(f)["datapath"]
    return row


def calibration(rows):
    """The configurations as fft-search reads them: each one's datapath (the
    fields of fft-rtl's datapath.toml) and counts."""
    return {"source": f"rtl/stream/synth.py; {synth_common.versions()}",
            "configurations": [{"name": c[0], "datapath": r["datapath"], "ice40_up5k": r["ice40"],
                                "ecp5": r["ecp5"], "generic": r["generic"],
                                "fmax_mhz": r["fmax"][0] if r["fmax"] else None}
                               for c, r in zip(CONFIGS, rows)]}


def main():
    ap = argparse.ArgumentParser(description="Resource and clock table of the streaming core.")
    ap.add_argument("--out")
    ap.add_argument("--short", help="write the README's rows to this file")
    ap.add_argument("--calibration", help="write every configuration's datapath and counts to this JSON file")
    ap.add_argument("--work")
    ap.add_argument("--jobs", type=int, default=4)
    ap.add_argument("--rtl", default=os.environ.get("FFT_RTL") or
                    os.path.join(HERE, "..", "..", "build", "apps", "fft-rtl", "fft-rtl"))
    args = ap.parse_args()
    if not os.access(args.rtl, os.X_OK):
        print(f"synth: {args.rtl}: no fft-rtl there; build the project or give --rtl PROGRAM", file=sys.stderr)
        return 2
    with tempfile.TemporaryDirectory() as tmp:
        work = os.path.abspath(args.work or tmp)
        os.makedirs(work, exist_ok=True)
        with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
            try:
                rows = list(pool.map(lambda c: run(work, c[0], c[1][0], c[1][1], args.rtl), enumerate(CONFIGS)))
            except (synth_common.SynthError, subprocess.CalledProcessError) as e:
                print(f"synth: {e}", file=sys.stderr)
                return 1
    lines = [synth_common.LONG_HEADER, synth_common.rule(synth_common.LONG_HEADER)]
    lines += [synth_common.long_row(c[0], r) for c, r in zip(CONFIGS, rows)]
    lines += ["", f"({synth_common.versions()}; `rtl/stream/synth.py`)"]
    text = "\n".join(lines) + "\n"
    sys.stdout.write(text)
    if args.out:
        with open(args.out, "w") as f:
            f.write(text)
    if args.short:
        with open(args.short, "w") as f:
            for c, r in zip(CONFIGS, rows):
                if c[2]:
                    f.write(synth_common.short_row(f"streaming, {c[0]}", r) + "\n")
    if args.calibration:
        with open(args.calibration, "w") as f:
            json.dump(calibration(rows), f, indent=1)
            f.write("\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
