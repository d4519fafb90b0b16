#!/usr/bin/env python3
"""End-to-end checks of fft-vectors' accuracy figures and report page.

Runs the real binary in a temporary directory and checks what it wrote
against figures computed here, independently, from vectors.csv: the direct
DFT of the quantised input in double precision, divided by N, in LSB units,
at 16, 64 and 256 points.

The browser group writes report pages over runs that stretch the layout,
injects layout_check.js into a copy of each, opens the copy in headless
Chromium and reads the verdict back from the DOM it dumps; it fails naming
each label or legend that lies outside its panel (or across a plot's data
area, or on top of another). It first runs the check on a small page with
faults put in by hand, so that a check that measures nothing cannot pass.
Exit status 77 (skipped) when Chromium is not installed, except under CI.

usage: accuracy_e2e.py FFT_VECTORS GROUP   (GROUP: figures, report, failures, browser)
"""
import cmath
import csv
import html
import json
import math
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

SVG = "{http://www.w3.org/2000/svg}"
XHTML = "{http://www.w3.org/1999/xhtml}"


SKIPPED = 77  # the exit status ctest takes for a skipped test


class Skipped(Exception):
    pass


def per_frame(out_dir):
    """The per-frame records of a set: frames.jsonl, one JSON document a line."""
    with open(os.path.join(out_dir, "frames.jsonl")) as f:
        return [json.loads(line) for line in f]


def run(binary, args, cwd):
    return subprocess.run([binary, "--quiet"] + args, cwd=cwd, capture_output=True, text=True, timeout=600)


def read_frames(out_dir):
    """Per frame: quantised inputs and the two images of the output, from vectors.csv."""
    frames = {}
    with open(os.path.join(out_dir, "summary.json")) as f:
        n = json.load(f)["n"]
    with open(os.path.join(out_dir, "vectors.csv"), newline="") as f:
        for row in csv.DictReader(f):
            fr = frames.setdefault(int(row["frame"]), {"x": [0] * n, "fixed": [0] * n, "float": [0] * n})
            b = int(row["bin"])
            fr["x"][b] = complex(int(row["in_rx"]), int(row["in_ix"]))
            fr["fixed"][b] = complex(int(row["out_rx"]), int(row["out_ix"]))
            fr["float"][b] = complex(float(row["out_re"]), float(row["out_im"])) * 32768
    return frames


def exact(x):
    """The direct DFT of N samples, divided by N."""
    n = len(x)
    w = [cmath.exp(-2j * math.pi * m / n) for m in range(n)]
    return [sum(x[s] * w[(k * s) % n] for s in range(n)) / n for k in range(n)]


def figures(ref, got):
    err = [g - r for g, r in zip(got, ref)]
    signal = sum(abs(r) ** 2 for r in ref)
    noise = sum(abs(e) ** 2 for e in err)
    return noise, {
        "sqnr_db": 10 * math.log10(signal / noise) if noise > 1e-18 and signal > 0 else None,
        "max_error_lsb": max(max(abs(e.real), abs(e.imag)) for e in err),
        "bias_re_lsb": sum(e.real for e in err) / len(err),
        "bias_im_lsb": sum(e.imag for e in err) / len(err),
        "gain": sum((r.conjugate() * g).real for r, g in zip(ref, got)) / signal if signal > 0 else None,
    }


def check_close(name, got, want, tol, failures):
    if want is None:  # no error at all (or no signal): the tool writes "inf" or null
        if got not in ("inf", None):
            failures.append(f"{name}: {got}, expected no error")
        return
    if not isinstance(got, (int, float)) or abs(got - want) > tol * max(1.0, abs(want)):
        failures.append(f"{name}: {got}, expected {want}")


def group_figures(binary, tmp):
    failures = []
    for n, frames in [(16, 120), (64, 60), (256, 12)]:
        failures += [f"N = {n}: {f}" for f in figures_of_n(binary, tmp, n, frames)]
    return failures


def figures_of_n(binary, tmp, n, frames_count):
    failures = []
    out = os.path.join(tmp, f"out{n}")
    r = run(binary, ["--points", str(n), "--stimulus", "mix", "--frames", str(frames_count), "--seed", "7",
                     "--out", out], tmp)
    if r.returncode != 0:
        return [f"run failed ({r.returncode}): {r.stderr}"]
    frames = read_frames(out)
    summary = json.load(open(os.path.join(out, "summary.json")))
    acc = summary["accuracy"]
    # the csv's float images carry eight digits: about 1e-3 LSB at full scale
    tolerance = {"fixed": 1e-6, "float": 2e-3}
    per_kind = {}
    wrapped_seen = 0
    bin_err = [[] for _ in range(n)]
    for rec in per_frame(out):
        fr = frames[rec["frame"]]
        ref = exact(fr["x"])
        for image in ("fixed", "float"):
            noise, want = figures(ref, fr[image])
            for key, value in want.items():
                if image == "float" and key == "sqnr_db" and noise < 0.1:
                    continue  # errors this small are below what the csv resolves
                tol = tolerance[image] * (1 if key != "sqnr_db" else 20)
                check_close(f"frame {rec['frame']} {image} {key}", rec["accuracy"][image][key], value, tol, failures)
        if rec["wrapped"]:
            wrapped_seen += 1
            per_kind.setdefault(rec["stimulus"], {"frames": 0, "wrapped": 0, "sqnr": []})["wrapped"] += 1
        else:
            for k in range(n):
                bin_err[k].append(fr["fixed"][k] - ref[k])
        entry = per_kind.setdefault(rec["stimulus"], {"frames": 0, "wrapped": 0, "sqnr": []})
        entry["frames"] += 1
        if not rec["wrapped"]:
            s = rec["accuracy"]["fixed"]["sqnr_db"]
            entry["sqnr"].append(math.inf if s == "inf" else s)
    if wrapped_seen == 0:
        failures.append("the mix should hold frames that wrap (the overflow kind)")
    # per kind: counts, wrapped frames apart, order statistics of what is left
    kinds = {k["kind"]: k for k in acc["kinds"]}
    for name, e in per_kind.items():
        k = kinds.get(name)
        if k is None:
            failures.append(f"no summary for kind {name}")
            continue
        if (k["frames"], k["wrapped"]) != (e["frames"], e["wrapped"]):
            failures.append(f"{name}: frames/wrapped {k['frames']}/{k['wrapped']}, expected {e['frames']}/{e['wrapped']}")
        if e["sqnr"]:
            finite = all(math.isfinite(v) for v in e["sqnr"])
            want = {"min": min(e["sqnr"]), "median": statistics.median(e["sqnr"])}
            if finite:
                want["mean"] = statistics.fmean(e["sqnr"])
            for stat, v in want.items():
                got = k["fixed"]["sqnr_db"][stat]
                if math.isinf(v):
                    if got != "inf":
                        failures.append(f"{name} sqnr {stat}: {got}, expected inf")
                else:
                    check_close(f"{name} sqnr {stat}", got, v, 1e-6, failures)
    if kinds["all"]["frames"] != len(frames):
        failures.append("the 'all' summary does not cover every frame")
    # per bin: mean and largest error over the frames that did not wrap
    bins = acc["bins"]["fixed"]
    if len(bins["mean_re_lsb"]) != n:
        failures.append(f"{len(bins['mean_re_lsb'])} bins of errors")
    if acc["reference"] != f"DFT of the quantised input in long double, divided by {n}":
        failures.append(f"reference {acc['reference']!r}")
    for k in range(n):
        check_close(f"bin {k} mean re", bins["mean_re_lsb"][k], statistics.fmean(e.real for e in bin_err[k]), 1e-6, failures)
        check_close(f"bin {k} mean im", bins["mean_im_lsb"][k], statistics.fmean(e.imag for e in bin_err[k]), 1e-6, failures)
        largest = max(max(abs(e.real), abs(e.imag)) for e in bin_err[k])
        check_close(f"bin {k} largest", bins["max_abs_lsb"][k], largest, 1e-6, failures)
    return failures


def points(plot, series=None):
    out = []
    for g in plot.iter(SVG + "g"):
        if g.get("class") == "series" and (series is None or g.get("data-name") == series):
            out += [(float(p.get("data-x")), float(p.get("data-y"))) for p in g if "point" in p.get("class", "").split()]
    return out


def plots_of(path):
    root = ET.parse(path).getroot()  # the page must be well-formed XML, the HTML page too
    return root, {g.get("id"): g for g in root.iter(SVG + "g") if g.get("class") == "plot"}


def text_of(el):
    return "".join(el.itertext()).strip()


def shows_something(spectrum):
    """At least two bins of 1 LSB or more, and the magnitudes not all within 1 dB."""
    m = [abs(v) for v in spectrum]
    return sum(1 for v in m if v >= 1 - 1e-9) >= 2 and max(m) > min(m) * 10 ** (1 / 20)


def shown_frame(root):
    """The title of the spectrum's panel."""
    panel = next((p for p in root.iter(SVG + "svg") if p.get("data-panel") == "spectrum"), None)
    if panel is None:
        return "(no spectrum panel)"
    return " ".join(text_of(t) for t in panel.iter(SVG + "text") if t.get("class") == "title")


def group_report(binary, tmp):
    failures = []
    r = run(binary, ["--stimulus", "mix", "--frames", "60", "--seed", "3", "--out", "out",
                     "--report", "page.html", "--report-frame", "2"], tmp)
    if r.returncode != 0:
        return [f"run failed ({r.returncode}): {r.stderr}"]
    root, plots = plots_of(os.path.join(tmp, "page.html"))
    if root.tag != XHTML + "html":
        failures.append(f"root element {root.tag}")
    if sorted(plots) != ["bin_error", "spectrum", "sqnr_histogram"]:
        failures.append(f"plots {sorted(plots)}")
        return failures
    summary = json.load(open(os.path.join(tmp, "out", "summary.json")))
    # the page is self-contained: nothing loaded from elsewhere
    for el in root.iter():
        for attr in ("src", "href"):
            if el.get(attr) is not None:
                failures.append(f"{el.tag} loads {el.get(attr)}")
        if el.tag in (XHTML + "script", XHTML + "link", XHTML + "img", XHTML + "iframe"):
            failures.append(f"the page holds a {el.tag}")
    # the description: the command as the summary has it
    terms = {text_of(dt): text_of(dd) for dt, dd in zip(root.iter(XHTML + "dt"), root.iter(XHTML + "dd"))}
    if terms.get("command") != summary["command_line"]:
        failures.append(f"command in the page: {terms.get('command')!r}")
    # the figures table: a row per kind and one for all, with the summary's counts
    table = next((s for s in root.iter(XHTML + "section") if s.get("id") == "kinds"), None)
    rows = [[text_of(td) for td in tr.iter(XHTML + "td")] for tr in table.iter(XHTML + "tr")] if table else []
    rows = [row for row in rows if row]
    want = [[k["kind"], str(k["frames"]), str(k["wrapped"])] for k in summary["accuracy"]["kinds"]]
    if [row[:3] for row in rows] != want:
        failures.append(f"kind table {[row[:3] for row in rows]}, expected {want}")
    # (a) frame 2 (a tone of the mix): three spectra of 16 bins; the exact one
    # is |X| in dB re 1 LSB, floored at -20 dB
    if not shown_frame(root).startswith("(a) frame 2 (tone)"):
        failures.append(f"spectrum title {shown_frame(root)!r}")
    frames = read_frames(os.path.join(tmp, "out"))
    ref = exact(frames[2]["x"])
    for name in ("exact (long double)", "float image", "fixed-point"):
        if len(points(plots["spectrum"], name)) != 16:
            failures.append(f"spectrum series {name}: {len(points(plots['spectrum'], name))} points")
    for (x, y), r_k in zip(points(plots["spectrum"], "exact (long double)"), ref):
        want = max(-20.0, 20 * math.log10(abs(r_k))) if abs(r_k) > 0 else -20.0
        check_close(f"spectrum bin {x}", y, want, 1e-6, failures)
    # (b) 16 bins in every series
    for g in plots["bin_error"].iter(SVG + "g"):
        if g.get("class") == "series" and len(points(g)) != 16:
            failures.append(f"bin error series {g.get('data-name')}: {len(points(g))} points")
    # (c) the bars hold every frame that did not wrap and had an error
    counted = sum(1 for f in per_frame(os.path.join(tmp, "out"))
                  if not f["wrapped"] and f["accuracy"]["fixed"]["sqnr_db"] not in ("inf", "-inf"))
    bars = points(plots["sqnr_histogram"])
    if sum(y for _, y in bars) != counted:
        failures.append(f"histogram holds {sum(y for _, y in bars)} frames, expected {counted}")

    # Without --report-frame: the lowest fixed-point SQNR among the frames that
    # did not wrap and whose spectrum is neither flat nor a single bin. The mix
    # has impulses of lower SQNR than any random frame; they must be passed over.
    r = run(binary, ["--stimulus", "mix", "--frames", "60", "--seed", "3", "--out", "out3",
                     "--report", "default.html"], tmp)
    if r.returncode != 0:
        return failures + [f"default-frame run failed ({r.returncode}): {r.stderr}"]
    frames = read_frames(os.path.join(tmp, "out3"))
    records = per_frame(os.path.join(tmp, "out3"))
    candidates = []
    for rec in records:
        fr = frames[rec["frame"]]
        ref = exact(fr["x"])
        noise, got = figures(ref, fr["fixed"])
        if not rec["wrapped"] and shows_something(ref) and got["sqnr_db"] is not None:
            candidates.append((got["sqnr_db"], rec["frame"], rec["stimulus"]))
    lowest_impulse = min(figures(exact(frames[f["frame"]]["x"]), frames[f["frame"]]["fixed"])[1]["sqnr_db"]
                         for f in records if f["stimulus"] == "impulse")
    sqnr, index, kind = min(candidates)
    if not lowest_impulse < sqnr:
        failures.append(f"the batch does not test the choice: impulses {lowest_impulse} dB, chosen {sqnr} dB")
    root, _ = plots_of(os.path.join(tmp, "default.html"))
    if not shown_frame(root).startswith(f"(a) frame {index} ({kind})"):
        failures.append(f"default frame: {shown_frame(root)!r}, expected frame {index} ({kind}) at {sqnr:.2f} dB")

    # FILE.svg: the plots alone in one SVG, as before; with a sweep the fourth
    # plot, one point per amplitude of the grid
    r = run(binary, ["--stimulus", "random", "--frames", "10", "--out", "out2", "--report", "sweep.svg",
                     "--sweep", "--sweep-frames", "50"], tmp)
    if r.returncode != 0:
        return failures + [f"sweep run failed ({r.returncode}): {r.stderr}"]
    root, plots = plots_of(os.path.join(tmp, "sweep.svg"))
    if root.tag != SVG + "svg":
        failures.append(f"root element of the SVG {root.tag}")
    if "sweep" not in plots:
        return failures + ["no sweep plot"]
    grid = [round(0.05 * k, 2) for k in range(1, 21)]
    wrap = points(plots["sweep"], "wrap fraction (right axis)")
    if [round(x, 2) for x, _ in wrap] != grid:
        failures.append(f"sweep amplitudes {[x for x, _ in wrap]}")
    sweep = json.load(open(os.path.join(tmp, "out2", "summary.json")))["accuracy"]["sweep"]
    for (x, y), p in zip(wrap, sweep["points"]):
        check_close(f"wrap fraction at {x}", y, p["wrapped"] / p["frames"], 1e-9, failures)
        if p["frames"] != 50:
            failures.append(f"sweep point {x}: {p['frames']} frames")

    # At 256 points: every series of (a) and (b) has 256 bins, drawn as lines
    # (the points stay, without markers), and the page says what it divides by.
    r = run(binary, ["--points", "256", "--stimulus", "mix", "--frames", "8", "--seed", "3", "--out", "out256",
                     "--report", "page256.html", "--report-frame", "2", "--sweep", "--sweep-frames", "4"], tmp)
    if r.returncode != 0:
        return failures + [f"256-point run failed ({r.returncode}): {r.stderr}"]
    root, plots = plots_of(os.path.join(tmp, "page256.html"))
    for plot in ("spectrum", "bin_error"):
        for g in plots[plot].iter(SVG + "g"):
            if g.get("class") == "series" and len(points(g)) != 256:
                failures.append(f"256 points, {plot} series {g.get('data-name')}: {len(points(g))} points")
    ref = exact(read_frames(os.path.join(tmp, "out256"))[2]["x"])
    for (x, y), r_k in zip(points(plots["spectrum"], "exact (long double)"), ref):
        want = max(-20.0, 20 * math.log10(abs(r_k))) if abs(r_k) > 0 else -20.0
        check_close(f"256 points, spectrum bin {x}", y, want, 1e-6, failures)
    terms = {text_of(dt): text_of(dd) for dt, dd in zip(root.iter(XHTML + "dt"), root.iter(XHTML + "dd"))}
    if "divided by 256 (each of the 4 ranks halves twice)" not in terms.get("reference", ""):
        failures.append(f"reference of the 256-point page: {terms.get('reference')!r}")
    return failures


def group_failures(binary, tmp):
    failures = []
    # a frame the batch does not have: an error, and nothing left behind
    r = run(binary, ["--stimulus", "dc", "--frames", "4", "--out", "out", "--report", "page.html",
                     "--report-frame", "4"], tmp)
    if r.returncode == 0 or "frame" not in r.stderr:
        failures.append(f"--report-frame beyond the batch: status {r.returncode}, {r.stderr!r}")
    if os.path.exists(os.path.join(tmp, "page.html")) or os.path.exists(os.path.join(tmp, "out", "summary.json")):
        failures.append("files left after a failed run")
    # a report name that says neither page nor SVG: a usage error before any work
    r = run(binary, ["--stimulus", "dc", "--frames", "4", "--out", "out_png", "--report", "page.png"], tmp)
    if r.returncode != 2 or ".html" not in r.stderr or "page.png" not in r.stderr:
        failures.append(f"--report page.png: status {r.returncode}, {r.stderr!r}")
    if os.path.exists(os.path.join(tmp, "out_png")) or os.path.exists(os.path.join(tmp, "page.png")):
        failures.append("files left after a refused report name")
    # a report that cannot be written: an error naming it, no partial page
    r = run(binary, ["--stimulus", "dc", "--frames", "4", "--out", "out", "--report", "missing/page.html"], tmp)
    if r.returncode == 0 or "missing/page.html" not in r.stderr:
        failures.append(f"unwritable report: status {r.returncode}, {r.stderr!r}")
    if os.path.exists(os.path.join(tmp, "missing")):
        failures.append("a directory was made for the report")
    return failures


# --- the report page in a real browser


def find_chromium():
    for name in ("chromium", "chromium-browser"):
        path = shutil.which(name)
        if path:
            return path
    return None


def verdict(chromium, page_text, check_js, tmp, name):
    """Runs the check in a copy of the page; the decoded JSON verdict, or an error text."""
    script = "<script>\n" + check_js + "\n</script>\n"
    at = page_text.rfind("</body>")
    copy = page_text[:at] + script + page_text[at:] if at >= 0 else page_text + script
    path = os.path.join(tmp, name + ".checked.html")
    with open(path, "w", encoding="utf-8") as f:
        f.write(copy)
    profile = tempfile.mkdtemp(dir=tmp, prefix="profile-")
    args = [chromium, "--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
            "--disable-component-update", "--disable-sync", "--user-data-dir=" + profile, "--window-size=1280,1000"]
    if os.geteuid() == 0:
        args.append("--no-sandbox")  # Chromium refuses to run as root with its sandbox
    r = subprocess.run(args + ["--dump-dom", "file://" + path], capture_output=True, text=True, timeout=180)
    # the text holds no "<": the serialiser escapes it (the script names the element in a comment)
    m = list(re.finditer(r'<pre id="layout-verdict">([^<]*)</pre>', r.stdout))
    if not m:
        tail = "\n".join(r.stderr.splitlines()[-5:])
        return f"{name}: no verdict from the browser (status {r.returncode}): {tail}"
    return json.loads(html.unescape(m[-1].group(1)))


# A panel with faults put in by hand, and one label that is fine.
FAULTY_PAGE = """<!DOCTYPE html><html><body>
<svg xmlns="http://www.w3.org/2000/svg" class="panel" data-panel="faulty" width="240" height="140"
     font-family="DejaVu Sans, Arial, sans-serif">
<g class="plot" id="faulty_plot"><rect class="data-area" x="50" y="24" width="120" height="60" fill="none"/></g>
<text x="110" y="16" text-anchor="middle" font-size="11">well placed</text>
<text x="190" y="130" font-size="11">spills to the right</text>
<g class="legend"><rect class="legend-box" x="150" y="40" width="60" height="22"/>
<text x="156" y="55" font-size="11">legend entry too long</text></g>
<text x="4" y="110" font-size="11">first</text><text x="14" y="110" font-size="11">second</text>
</svg>
</body></html>
"""


def check_the_check(chromium, check_js, tmp):
    v = verdict(chromium, FAULTY_PAGE, check_js, tmp, "faulty")
    if isinstance(v, str):
        return [v]
    failures = []
    wanted = [
        ('label "spills to the right"', "outside its panel"),
        ('legend "legend entry too long"', "outside its panel"),
        ('legend "legend entry too long"', "across the edge of the data area of plot faulty_plot"),
        ('legend entry "legend entry too long"', "outside the legend box"),
        ('label "second"', 'on top of label "first"'),
    ]
    for who, what in wanted:
        if not any(p.startswith(who) and what in p for p in v["problems"]):
            failures.append(f"the check missed: {who} {what} (it said {v['problems']})")
    if any("well placed" in p for p in v["problems"]):
        failures.append(f"the check blamed a label that fits: {v['problems']}")
    return failures


# Runs that stretch the layout: many kinds, a sweep with a right-hand axis, a
# batch in which every frame wraps (no histogram, the spectrum of an
# overflow), a tiny amplitude (SQNR near 0 dB, errors as large as the signal),
# a file with an awkward name, and the page drawn as one SVG.
def browser_runs(tmp):
    long_name = os.path.join(tmp, "frames <of> a file & a name long enough to wrap " + "x" * 60 + ".dat")
    with open(long_name, "w") as f:
        for k in range(5):
            f.write(" ".join(str(((n * 7 + k * 3) % 11 - 5) / 10) for n in range(32)) + "\n")
    return [
        ("mix", None, ["--stimulus", "mix", "--frames", "600", "--seed", "1"], "html"),
        ("sweep", None, ["--stimulus", "random", "--frames", "40", "--sweep", "--sweep-frames", "100"], "html"),
        ("all_wrapped", None, ["--stimulus", "overflow", "--frames", "12"], "html"),
        ("tiny", None, ["--stimulus", "random", "--frames", "50", "--amplitude", "0.0005"], "html"),
        ("file", None, ["--input", long_name], "html"),
        ("svg", None, ["--stimulus", "mix", "--frames", "200", "--sweep", "--sweep-frames", "50"], "svg"),
    ]


def design_runs(binary, tmp):
    """The pages of fft-accuracy (configurations named on an axis, long file
    names among them) and fft-search (the target's label, the answers), from
    the tools beside fft-vectors."""
    apps = os.path.dirname(os.path.dirname(binary))
    names = []
    for k, text in enumerate(["rounding = \"convergent\"", "scaling = \"block-float\"", "input_bits = 18",
                              "product = \"4-multiply\"", "scaling = [2, 1]"]):
        names.append(("a configuration with a long file name %d.toml" % k) if k % 2 else "c%d.toml" % k)
        with open(os.path.join(tmp, names[-1]), "w") as f:
            f.write("[datapath]\n" + text + "\n")
    return [
        ("accuracy", os.path.join(apps, "fft-accuracy", "fft-accuracy"),
         ["--quiet", "--frames", "30", "default"] + names, "html"),
        ("search", os.path.join(apps, "fft-search", "fft-search"),
         ["--quiet", "--frames", "20", "--target", "60", "--widths", "8-14", "--scalings", "halve,block-float"], "svg"),
    ]


def group_browser(binary, tmp):
    """The report page in headless Chromium: every label and legend inside its panel."""
    chromium = find_chromium()
    if not chromium:
        if os.environ.get("CI"):
            return ["chromium is not installed (.ci/packages.d/accuracy.txt lists it)"]
        raise Skipped("chromium is not installed")
    with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "layout_check.js"), encoding="utf-8") as f:
        check_js = f.read()
    failures = check_the_check(chromium, check_js, tmp)
    for name, tool, args, form in browser_runs(tmp) + design_runs(binary, tmp):
        page = os.path.join(tmp, f"{name}.{form}")
        if tool is None:  # fft-vectors: a set and its report page
            tool, args = binary, ["--out", os.path.join(tmp, name), "--report", page] + args
        else:
            args = args + ["--plot" if name == "search" else "--report", page]
        r = run(tool, args, tmp)
        if r.returncode not in (0, 3):
            failures.append(f"{name}: {os.path.basename(tool)} failed ({r.returncode}): {r.stderr}")
            continue
        with open(page, encoding="utf-8") as f:
            text = f.read()
        if form == "svg":  # an SVG page: shown inline, as a browser shows an opened .svg
            text = "<!DOCTYPE html><html><body>" + re.sub(r"^<\?xml[^>]*>\s*", "", text) + "</body></html>"
        v = verdict(chromium, text, check_js, tmp, name)
        if isinstance(v, str):
            failures.append(v)
            continue
        if v["items"] < 20:
            failures.append(f"{name}: only {v['items']} labels and legends measured")
        failures += [f"{name}: {p}" for p in v["problems"]]
        print(f"{name}: {v['items']} labels and legends in {v['panels']} panels measured")
    return failures


def main():
    binary, group = os.path.abspath(sys.argv[1]), sys.argv[2]
    with tempfile.TemporaryDirectory() as tmp:
        groups = {"figures": group_figures, "report": group_report, "failures": group_failures,
                  "browser": group_browser}
        try:
            failures = groups[group](binary, tmp)
        except Skipped as e:
            print(f"skipped: {e}")
            return SKIPPED
    for f in failures[:40]:
        print(f)
    if failures:
        print(f"{len(failures)} failures")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
