#!/usr/bin/env python3
"""End-to-end checks of fft-accuracy and fft-search.

Runs the real binaries in a temporary directory: the usage errors and their
messages, the options over the configuration files, the JSON against the
table and against itself (each mode's answer is the narrowest width that
reaches the target; the search's the narrowest of those), every
configuration's TOML read back (tomllib) as its fields, and the page and
the plot as well-formed XML whose points carry the JSON's figures.

The example of docs/design-search.md (between <!-- design-example --> and its end) runs as
written, each command giving the output shown below it, and writing its
report, JSON and plot.

usage: design_tools_e2e.py FFT_ACCURACY FFT_SEARCH SOURCE_DIR
"""
import json
import math
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
import tomllib
import xml.etree.ElementTree as ET

SVG = "{http://www.w3.org/2000/svg}"
failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL:", what, file=sys.stderr)


def run(binary, args, cwd):
    return subprocess.run([binary] + args, cwd=cwd, capture_output=True, text=True, timeout=600)


def write(path, text):
    with open(path, "w") as f:
        f.write(text)


def usage_errors(accuracy, search, work):
    write(os.path.join(work, "typo.toml"), "[datapath]\npoints = 64\nroundng = \"convergent\"\n")
    write(os.path.join(work, "short.toml"), "[datapath]\npoints = 256\n\nscaling = [2, 2, 1]\n")
    write(os.path.join(work, "p64.toml"), "[datapath]\npoints = 64\n")
    cases = [
        (accuracy, [], "CONFIG is required"),
        (accuracy, ["typo.toml"], "typo.toml:3: \"roundng\" is no field of [datapath]"),
        (accuracy, ["short.toml"],
         "fft-accuracy: short.toml:4: scaling: the schedule 2,2,1 has 3 shifts, but 256 points have 4 ranks"),
        (accuracy, ["p64.toml", "--scaling", "2,2,2,2"],
         "fft-accuracy: p64.toml: --scaling: scaling: the schedule 2,2,2,2 has 4 shifts, but 64 points have 3 ranks"),
        (accuracy, ["default", "--input-bits", "40"], "--input-bits: input_bits: 40 is outside 8 to 32 bits"),
        (accuracy, ["default", "p64.toml"], "p64.toml has 64 points and default 16"),
        (accuracy, ["default", "--rounding", "round"], "--rounding"),
        (accuracy, ["default", "--report", "page.pdf"], "the report is FILE.html"),
        (accuracy, ["missing.toml"], "cannot read the configuration file missing.toml"),
        (search, [], "--target is required"),
        (search, ["--target", "60", "--widths", "20-12"], "--widths: \"20-12\": a range LO-HI"),
        (search, ["--target", "60", "--roundings", "truncate,round"], "\"round\" is not one of"),
        (search, ["--target", "60", "--points", "48"], "points: 48 is not a power of 4"),
    ]
    for binary, args, message in cases:
        r = run(binary, args, work)
        name = os.path.basename(binary) + " " + " ".join(args)
        check(r.returncode == 2, f"{name}: status {r.returncode}, want 2")
        check(message in r.stderr, f"{name}: stderr {r.stderr!r} lacks {message!r}")
        check(r.stdout == "", f"{name}: wrote to standard output")
    for binary in (accuracy, search):
        r = run(binary, ["--help"], work)
        check(r.returncode == 0 and "--threads" in r.stdout and "--stimulus" in r.stdout, f"{binary} --help")


def svg_points(root, plot_id):
    """The points of every series of a plot: name -> [(x, y)]."""
    out = {}
    for g in root.iter(SVG + "g"):
        if g.get("class") == "plot" and g.get("id") == plot_id:
            for s in g.iter(SVG + "g"):
                if s.get("class") == "series":
                    out[s.get("data-name")] = [(float(p.get("data-x")), float(p.get("data-y")))
                                               for p in s.iter() if p.get("class") == "point"]
    return out


def tick_names(root, plot_id):
    """The named ticks of a plot's x axis, left to right: [(x, name)], a
    name's lines joined."""
    lines = {}
    for g in root.iter(SVG + "g"):
        if g.get("class") == "plot" and g.get("id") == plot_id:
            for t in g.iter(SVG + "text"):
                if t.get("class") == "tick-name":
                    lines.setdefault(float(t.get("x")), []).append(t.text)
    return [(x, " ".join(lines[x])) for x in sorted(lines)]


def comparison(accuracy, work):
    write(os.path.join(work, "conv.toml"), "[datapath]\nrounding = \"convergent\"\nproduct = \"4-multiply\"\n")
    write(os.path.join(work, "bfp.toml"), "[datapath]\nscaling = \"block-float\"\ninput_bits = 12\n")
    write(os.path.join(work, "sched.toml"), "[datapath]\nscaling = [2, 2, 1, 1]\n")
    r = run(accuracy, ["--quiet", "--points", "256", "--frames", "40", "--stimulus", "gaussian", "--amplitude", "0.8",
                       "default", "conv.toml", "bfp.toml", "sched.toml", "--overflow", "saturate",
                       "--report", "page.html", "--json", "figures.json"], work)
    check(r.returncode == 0, f"fft-accuracy: status {r.returncode}: {r.stderr}")
    if r.returncode != 0:
        return
    with open(os.path.join(work, "figures.json")) as f:
        j = json.load(f)
    configs = j["configurations"]
    # "default" changed by the options is named by what they made of it
    plain = "256 points, saturate"
    check([c["name"] for c in configs] == [plain, "conv.toml", "bfp.toml", "sched.toml"], "names")
    check(j["frames"] == {"points": 256, "frames": 40, "stimulus": "gaussian", "amplitude": 0.8, "seed": 1}, "frames")
    for c in configs:
        d = c["datapath"]
        # the options over every file: points and overflow
        check(d["points"] == 256 and d["overflow"] == "saturate", f"{c['name']}: options over the file")
        # the TOML text is the description, field for field
        back = tomllib.loads(d["toml"])["datapath"]
        fields = {k: v for k, v in d.items() if k not in ("registers", "toml")}
        check(back == fields, f"{c['name']}: TOML {back} against fields {fields}")
        check(c["frames"] == 40 and 0 <= c["overflowed_frames"] <= 40, f"{c['name']}: frame counts")
        check(len(c["bins"]["rms_lsb"]) == 256, f"{c['name']}: a figure per bin")
    by = {c["name"]: c for c in configs}
    check(by["conv.toml"]["datapath"]["rounding"] == "convergent" and by[plain]["datapath"]["rounding"] == "truncate",
          "each file's own fields")
    check(by["bfp.toml"]["datapath"]["registers"]["adder_bits"] == 14, "block float at 12 bits: 14-bit registers")
    check(by["sched.toml"]["datapath"]["registers"]["adder_bits"] == 19, "schedule 2,2,1,1: two bits of growth")
    check(by["sched.toml"]["datapath"]["registers"]["exponent"] == 6, "schedule exponent")
    check(by["bfp.toml"]["datapath"]["registers"]["exponent"] is None, "block float: the exponent is per frame")
    # convergent rounding has no bias to speak of; truncation has
    check(abs(by["conv.toml"]["bias_re_lsb"]) < 0.1 < abs(by[plain]["bias_re_lsb"]), "biases")
    # every_frame_sqnr_db is sqnr_db's new name; the run's SQNR leaves the overflowed frames out
    for c in configs:
        check(c["every_frame_sqnr_db"] == c["sqnr_db"], f"{c['name']}: every_frame_sqnr_db")
        check(c["overflowed_frames"] > 0 or c["clean_sqnr_db"] == c["sqnr_db"], f"{c['name']}: clean_sqnr_db")
    # the table shows the same SQNR, to one decimal
    for c in configs:
        row = next((line for line in r.stdout.splitlines() if line.startswith(c["name"] + " ")), "")
        check(f"{c['sqnr_db']:.1f}" in row.split(), f"table row of {c['name']}: {row!r}")
    root = ET.parse(os.path.join(work, "page.html")).getroot()
    series = svg_points(root, "bin_snr")
    check(sorted(series) == sorted(by), f"one curve a configuration: {sorted(series)}")
    for name, pts in series.items():
        want = [(k, v) for k, v in enumerate(by[name]["bins"]["snr_db"]) if isinstance(v, float)]
        check(len(pts) == len(want) and all(abs(a - c) < 1e-6 and abs(b - d) < 1e-3 * max(1, abs(d))
                                            for (a, b), (c, d) in zip(pts, want)), f"bin points of {name}")
    # The per-configuration plot's axis names each configuration at its points.
    names = tick_names(root, "frame_sqnr")
    check([n for _, n in names] == [c["name"] for c in configs], f"the configurations' axis: {names}")
    medians = dict(svg_points(root, "frame_sqnr")["median"])
    for k, c in enumerate(configs):
        check(abs(medians[k + 1] - c["frame_sqnr_db"]["median"]) < 1e-3, f"median of {c['name']} at its name")


def search_run(search, work):
    r = run(search, ["--quiet", "--points", "64", "--frames", "30", "--target", "70", "--widths", "10-18",
                     "--scalings", "halve,block-float", "--roundings", "truncate,convergent", "--products",
                     "3-multiply", "--plot", "search.svg", "--json", "search.json"], work)
    check(r.returncode == 0, f"fft-search: status {r.returncode}: {r.stderr}")
    if r.returncode != 0:
        return
    with open(os.path.join(work, "search.json")) as f:
        j = json.load(f)
    check(j["widths"] == list(range(10, 19)), "widths")
    check(len(j["modes"]) == 4, "modes: two scalings times two roundings")
    best = None
    for m in j["modes"]:
        sqnr = [p["sqnr_db"] for p in m["points"]]
        reach = next((w for w, s in zip(j["widths"], sqnr) if isinstance(s, float) and s >= 70), None)
        check(m["fewest_bits"] == reach, f"{m['scaling']} {m['rounding']}: {m['fewest_bits']}, want {reach}")
        if reach is not None:
            check(m["datapath"]["input_bits"] == reach and m["datapath"]["phase_bits"] == reach, "answer's widths")
            if best is None or reach < best[0]:
                best = (reach, m)
        # close to six decibels a bit: each width's SQNR above the last
        check(all(b > a + 3 for a, b in zip(sqnr, sqnr[1:])), f"SQNR rises with the width: {sqnr}")
    check(best is not None and j["modes"][j["fewest"]]["fewest_bits"] == best[0], "the search's answer")
    check(f"fewest bits: {best[0]}-bit samples" in r.stdout, f"table: {r.stdout}")
    root = ET.parse(os.path.join(work, "search.svg")).getroot()
    series = svg_points(root, "search")
    check(len(series) == 6, f"a curve a mode, the answers and the target: {sorted(series)}")
    # Each mode's answer ringed on its curve: the first width whose SQNR
    # reaches the target, found here from the JSON's points.
    answers = []
    for m in j["modes"]:
        reach = [(p["input_bits"], p["sqnr_db"]) for p in m["points"] if isinstance(p["sqnr_db"], float)
                 and p["sqnr_db"] >= 70]
        answers += reach[:1]
    got = series.get("fewest bits reaching the target", [])
    check(len(answers) >= 1 and len(got) == len(answers) and all(
        a == c and abs(b - d) < 1e-3 for (a, b), (c, d) in zip(got, answers)), f"answers {got}, want {answers}")
    # The target: a dashed line with its own label inside the data area.
    plot = next(g for g in root.iter(SVG + "g") if g.get("class") == "plot" and g.get("id") == "search")
    target = next(g for g in plot.iter(SVG + "g") if g.get("data-name") == "target 70.0 dB")
    check(all(line.get("stroke-dasharray") for line in target.iter(SVG + "polyline")), "the target line is dashed")
    area = next(r for r in plot.iter(SVG + "rect") if r.get("class") == "data-area")
    x0, y0 = float(area.get("x")), float(area.get("y"))
    x1, y1 = x0 + float(area.get("width")), y0 + float(area.get("height"))
    labels = [t for t in target.iter(SVG + "text") if t.get("class") == "line-label"]
    check(len(labels) == 1 and labels[0].text == "target 70.0 dB", "the target line's label")
    for t in labels:
        check(x0 < float(t.get("x")) <= x1 and y0 < float(t.get("y")) < y1, "the target's label in the data area")
    for m in j["modes"]:
        name = f"{m['scaling']}, {m['rounding']}, {m['product']}, {m['overflow']}"
        got = series.get(name, [])
        want = [(p["input_bits"], p["sqnr_db"]) for p in m["points"]]
        check(len(got) == len(want) and all(abs(a - c) < 1e-9 and abs(b - d) < 1e-3 for (a, b), (c, d) in zip(got, want)),
              f"plotted points of {name}")


def area_run(search, source, work):
    """--area: the streaming core's estimate of every point, the Pareto front
    found apart here from the JSON, and the estimate against the synthesised
    counts it was fitted to."""
    r = run(search, ["--quiet", "--points", "256", "--frames", "12", "--target", "60", "--widths", "10-18",
                     "--scalings", "halve,unscaled,block-float", "--roundings", "truncate,convergent", "--products",
                     "3-multiply,4-multiply", "--area", "--plot", "area.svg", "--json", "area.json"], work)
    check(r.returncode == 0, f"fft-search --area: status {r.returncode}: {r.stderr}")
    if r.returncode != 0:
        return
    with open(os.path.join(work, "area.json")) as f:
        j = json.load(f)
    points = []  # (mode, bits, sqnr, core)
    for m in j["modes"]:
        for p in m["points"]:
            core = p["stream_core"]
            # block floating point has no streaming core; every other mode has one
            check((core is None) == (m["scaling"] == "block-float"), f"{m['scaling']}: stream_core {core}")
            if core is not None:
                check(all(core[k] > 0 for k in ("lut4", "flip_flops", "sb_mac16")), f"counts {core}")
                points.append((m, p["input_bits"], p["sqnr_db"], core))
    # The front, apart: a point no other beats or equals in SQNR, multipliers
    # and LUTs at once with one of them strictly better.
    def beats(b, a):
        (_, _, qa, ca), (_, _, qb, cb) = a, b
        return (qb >= qa and cb["sb_mac16"] <= ca["sb_mac16"] and cb["lut4"] <= ca["lut4"] and
                (qb > qa or cb["sb_mac16"] < ca["sb_mac16"] or cb["lut4"] < ca["lut4"]))
    front = [a for a in points if not any(beats(b, a) for b in points)]
    flagged = [a for a in points if a[3]["pareto"]]
    check(front == flagged, f"the front: {len(flagged)} points flagged, {len(front)} found apart")
    check(0 < len(front) < len(points), f"a front of {len(front)} of {len(points)} points")
    # More bits cost more LUTs in one mode: the estimate grows with the width.
    for m in j["modes"]:
        luts = [p["stream_core"]["lut4"] for p in m["points"] if p["stream_core"]]
        check(luts == sorted(luts) and len(set(luts)) == len(luts), f"{m['scaling']}: LUTs by width {luts}")
    # The text lists the front, fewest LUTs first.
    rows = re.findall(r"^(\w[\w ,-]*?, (?:wrap|saturate))\s+(\d+)\s+(\S+)\s+(\d+)\s+(\d+)\s+(\d+)\s+(\d+)$",
                      r.stdout.split("accuracy against area")[-1], re.M)
    want = sorted(((f"{m['scaling']}, {m['rounding']}, {m['product']}, {m['overflow']}", bits, c["lut4"])
                   for m, bits, _, c in front), key=lambda t: t[2])
    check([(n, int(b), int(l)) for n, b, _, l, _, _, _ in rows] == want, f"the front's rows: {rows}")
    check(f"{len(front)} points on the Pareto front" in r.stdout, "the front's count")
    # The plot of SQNR against LUTs, the front ringed.
    series = svg_points(ET.parse(os.path.join(work, "area.svg")).getroot(), "area")
    ringed = series.get("on the front of SQNR against multipliers and LUTs", [])
    check(sorted(ringed) == sorted((c["lut4"], round(q, 6)) for _, _, q, c in front) or
          (len(ringed) == len(front) and all(any(x == c["lut4"] and abs(y - q) < 1e-3 for _, _, q, c in front)
                                             for x, y in ringed)), f"the ringed points {ringed}")
    # The estimate at the synthesised configurations, within the worst error
    # the JSON states (the fit's own residuals, against the counts).
    with open(os.path.join(source, "analysis", "stream_area.json")) as f:
        calibration = json.load(f)["configurations"]
    worst = j["stream_area"]["worst_error"]
    check(j["stream_area"]["configurations"] == len(calibration), "the calibration's size")
    check(all(0 <= worst[k] < 0.25 for k in ("lut4", "flip_flops", "sb_mac16", "sb_ram40_4k")),
          f"the fit's worst error {worst}")


def readme_example(accuracy, search, source, work):
    with open(os.path.join(source, "docs", "design-search.md")) as f:
        text = f.read()
    m = re.search(r"<!-- design-example -->(.*?)<!-- end: design-example -->", text, re.S)
    check(m is not None, "docs/design-search.md: no design example")
    if m is None:
        return
    blocks = re.findall(r"```\n(.*?)```", m.group(1), re.S)
    check(len(blocks) == 4, f"the design example: {len(blocks)} blocks, want a command and its output twice")
    shutil.copytree(os.path.join(source, "examples", "datapath"), os.path.join(work, "examples", "datapath"))
    tools = {"build/apps/fft-accuracy/fft-accuracy": accuracy, "build/apps/fft-search/fft-search": search}
    for command, shown in zip(blocks[0::2], blocks[1::2]):
        args = shlex.split(command)
        check(args[0] in tools, f"the design example runs {args[0]}")
        r = run(tools.get(args[0], args[0]), args[1:], work)
        check(r.returncode == 0, f"the design example {args[0]}: status {r.returncode}: {r.stderr}")
        check(r.stdout == shown, f"the design example {args[0]}: output\n{r.stdout}\nnot as shown\n{shown}")
        for option in ("--report", "--json", "--plot"):
            if option in args:
                written = os.path.join(work, args[args.index(option) + 1])
                check(os.path.getsize(written) > 1000, f"the design example: {written} written")


def main():
    accuracy, search, source = sys.argv[1], sys.argv[2], sys.argv[3]
    with tempfile.TemporaryDirectory() as work:
        usage_errors(accuracy, search, work)
        comparison(accuracy, work)
        search_run(search, work)
        area_run(search, source, work)
    with tempfile.TemporaryDirectory() as work:
        readme_example(accuracy, search, source, work)
    if failures:
        print(f"{len(failures)} checks failed", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
