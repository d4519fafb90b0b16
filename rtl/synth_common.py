"""What the two resource scripts (rtl/synth.py, rtl/stream/synth.py) share:
yosys on three targets, nextpnr-ice40 for the clock, the table's rows.

A core is given as a top module of its own (`synth_top`) that instantiates
it with its taps left open; its ports are listed, so that the place and
route can wrap it in a serialiser.

Targets, each a yosys run of the same sources:
  generic  `synth`: gates of yosys's internal library and flip-flops; the
           multipliers ($mul) counted before they become gates; memories
           kept whole and counted in bits (a memory mapped to flip-flops
           would say nothing of the design)
  ecp5     `synth_ecp5`: LUT4, TRELLIS_FF, MULT18X18D, DP16KD block RAM and
           TRELLIS_DPR16X4 distributed RAM (Debian has no nextpnr for ECP5)
  ice40    `synth_ice40 -dsp` for the UP5K: SB_LUT4, SB_DFF*, SB_MAC16,
           SB_RAM40_4K
The clock: nextpnr-ice40 places and routes the ice40 netlist on an UP5K
(sg48), the largest iCE40 with multipliers; where that does not fit, the
netlist without DSPs on an HX8K (ct256). The UP5K has 39 pins and a core
has more ports, so for place and route only the core sits in a serialiser
(`serial_top`): every input of the core comes from a shift register loaded
one bit a clock from a pin, every output goes into one that is shifted out
to a pin; the counts of the table are those of the core alone.
"""
import json
import os
import re
import subprocess

TARGETS = ("generic", "ecp5", "ice40")
# Fmax: the parts tried in turn, (name, nextpnr options, yosys options).
PARTS = (("UP5K", ["--up5k", "--package", "sg48"], "-dsp"), ("HX8K", ["--hx8k", "--package", "ct256"], ""))
SEED = 1


class SynthError(RuntimeError):
    pass


def synth_top(core, ports, connections):
    """A top module `synth_top` with PORTS [(direction, width, name)] that
    instantiates CORE with CONNECTIONS (the text inside its port list)."""
    decl = ",\n".join(f"  {d} logic [{w - 1}:0] {n}" for d, w, n in ports)
    return f"module synth_top (\n{decl}\n);\n  {core} core ({connections});\nendmodule\n"


def serial_top(ports):
    """`serial_top`: synth_top's inputs (all but clk and rst) loaded from a
    shift register on `din`, taken into the core's inputs while `load` is
    high; its outputs taken into a shift register while `load` is high and
    shifted out on `dout` otherwise."""
    ins = [(w, n) for d, w, n in ports if d == "input" and n not in ("clk", "rst")]
    outs = [(w, n) for d, w, n in ports if d == "output"]
    win, wout = sum(w for w, _ in ins), sum(w for w, _ in outs)
    lines = ["module serial_top (input logic clk, rst, din, load, output logic dout);",
             f"  logic [{win - 1}:0] chain, held;", f"  logic [{wout - 1}:0] taken, shifted;"]
    at = 0
    for w, n in ins:
        lines.append(f"  logic [{w - 1}:0] {n};")
        lines.append(f"  assign {n} = held[{at + w - 1}:{at}];")
        at += w
    for w, n in outs:
        lines.append(f"  logic [{w - 1}:0] {n};")
    lines.append("  assign taken = {" + ", ".join(n for _, n in reversed(outs)) + "};")
    lines += ["  always_ff @(posedge clk) begin",
              f"    chain <= {{chain[{win - 2}:0], din}};" if win > 1 else "    chain <= din;",
              "    if (load) held <= chain;",
              f"    shifted <= load ? taken : {{1'b0, shifted[{wout - 1}:1]}};" if wout > 1 else
              "    shifted <= taken;",
              "  end",
              "  assign dout = shifted[0];",
              "  synth_top top (" + ", ".join(f".{n}" for _, _, n in ports) + ");",
              "endmodule"]
    return "\n".join(lines) + "\n"


def _stat(path):
    with open(path, encoding="ascii") as f:
        return json.load(f)["design"]


def _yosys(work, tag, script):
    path = os.path.join(work, f"{tag}.ys")
    with open(path, "w", encoding="ascii") as f:
        f.write(script)
    log = os.path.join(work, f"{tag}.log")
    with open(log, "w", encoding="ascii") as f:
        r = subprocess.run(["yosys", "-q", "-s", path], stdout=f, stderr=subprocess.STDOUT)
    if r.returncode != 0:
        raise SynthError(f"yosys failed for {tag} (log: {log})")


def synthesise(work, tag, read, target):
    """Cell counts of synth_top on TARGET, READ the yosys commands that read
    the sources."""
    stat = os.path.join(work, f"{tag}-{target}.json")
    if target == "generic":
        coarse = os.path.join(work, f"{tag}-coarse.json")
        mems = os.path.join(work, f"{tag}-memories.il")
        script = (f"{read}hierarchy -top synth_top\nsynth -top synth_top -flatten -run :fine\n"
                  f"tee -q -o {coarse} stat -json\n"
                  # synth's fine step but memory_map: the memories stay whole
                  "opt -fast -full\ntechmap\nopt -fast\nabc -fast\nopt -fast\nclean\n"
                  f"tee -q -o {stat} stat -json\ntee -q -o {mems} dump t:$mem_v2\n")
        _yosys(work, f"{tag}-{target}", script)
        coarse_cells = _stat(coarse)["num_cells_by_type"]
        cells = _stat(stat)["num_cells_by_type"]
        ffs = sum(c for t, c in cells.items() if "DFF" in t or "DLATCH" in t)
        # the memories as RTLIL: each cell's parameters WIDTH and SIZE
        with open(mems, encoding="ascii") as f:
            dump = f.read()
        widths = [int(w) for w in re.findall(r"parameter \\WIDTH (\d+)", dump)]
        sizes = [int(w) for w in re.findall(r"parameter \\SIZE (\d+)", dump)]
        bits = sum(w * z for w, z in zip(widths, sizes))
        # alumacc has made most multipliers $macc cells of one product each
        return {"cells": sum(cells.values()) - len(sizes), "ff": ffs,
                "mul": coarse_cells.get("$mul", 0) + coarse_cells.get("$macc", 0), "memory_bits": bits}
    if target == "ecp5":
        _yosys(work, f"{tag}-{target}", f"{read}hierarchy -top synth_top\nsynth_ecp5 -top synth_top\n"
                                         f"tee -q -o {stat} stat -json\n")
        cells = _stat(stat)["num_cells_by_type"]
        return {"lut": cells.get("LUT4", 0), "ff": cells.get("TRELLIS_FF", 0), "mul": cells.get("MULT18X18D", 0),
                "bram": cells.get("DP16KD", 0), "dram": cells.get("TRELLIS_DPR16X4", 0)}
    _yosys(work, f"{tag}-{target}", f"{read}hierarchy -top synth_top\nsynth_ice40 -dsp -top synth_top\n"
                                     f"tee -q -o {stat} stat -json\n")
    cells = _stat(stat)["num_cells_by_type"]
    return {"lut": cells.get("SB_LUT4", 0), "ff": sum(c for t, c in cells.items() if t.startswith("SB_DFF")),
            "mul": cells.get("SB_MAC16", 0), "bram": cells.get("SB_RAM40_4K", 0)}


def fmax(work, tag, read):
    """(MHz, part) of the first part that serial_top fits, or None."""
    for part, options, flags in PARTS:
        _yosys(work, f"{tag}-{part}", f"{read}hierarchy -top serial_top\nsynth_ice40 {flags} -top serial_top "
                                       f"-json {os.path.join(work, f'{tag}-{part}.json')}\n")
        r = subprocess.run(["nextpnr-ice40", *options, "--json", os.path.join(work, f"{tag}-{part}.json"),
                            "--pcf-allow-unconstrained", "--freq", "12", "--seed", str(SEED)],
                           capture_output=True, text=True)
        with open(os.path.join(work, f"{tag}-{part}.pnr.log"), "w", encoding="utf-8") as f:
            f.write(r.stdout + r.stderr)
        found = re.findall(r"Max frequency for clock .*?: ([\d.]+) MHz", r.stdout + r.stderr)
        if r.returncode == 0 and found:
            return float(found[-1]), part
    return None


def measure(work, tag, read):
    """Every target's counts and the clock of one configuration."""
    row = {t: synthesise(work, tag, read, t) for t in TARGETS}
    row["fmax"] = fmax(work, tag, read)
    return row


LONG_HEADER = ("| core | generic: cells | flip-flops | multipliers | memory bits | ECP5: LUT4 | flip-flops | "
               "MULT18X18D | RAM | UP5K: LUT4 | flip-flops | SB_MAC16 | SB_RAM40_4K | Fmax (nextpnr-ice40) |")
SHORT_HEADER = "| core | UP5K: LUT4 | flip-flops | SB_MAC16 | SB_RAM40_4K | ECP5: LUT4 | MULT18X18D | Fmax |"


def rule(header):
    """The Markdown line under a table's header."""
    return "|" + "---|" * (header.count("|") - 1)


def fmax_text(f):
    return f"{f[0]:.1f} MHz ({f[1]})" if f else "fits no iCE40"


def long_row(name, r):
    g, e, i = r["generic"], r["ecp5"], r["ice40"]
    ram = " + ".join(t for t in (f"{e['bram']} DP16KD" if e["bram"] else "",
                                 f"{e['dram']} DPR16X4" if e["dram"] else "") if t) or "none"
    return (f"| {name} | {g['cells']} | {g['ff']} | {g['mul']} | {g['memory_bits']} | {e['lut']} | {e['ff']} | "
            f"{e['mul']} | {ram} | {i['lut']} | {i['ff']} | {i['mul']} | {i['bram']} | {fmax_text(r['fmax'])} |")


def short_row(name, r):
    e, i = r["ecp5"], r["ice40"]
    return (f"| {name} | {i['lut']} | {i['ff']} | {i['mul']} | {i['bram']} | {e['lut']} | {e['mul']} | "
            f"{fmax_text(r['fmax'])} |")


def versions():
    yosys = subprocess.run(["yosys", "-V"], capture_output=True, text=True).stdout.strip()
    pnr = subprocess.run(["nextpnr-ice40", "--version"], capture_output=True, text=True)
    pnr = (pnr.stdout + pnr.stderr).strip().splitlines()
    return f"{yosys}; {pnr[0] if pnr else 'nextpnr-ice40'}, seed {SEED}"
