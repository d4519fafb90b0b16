#!/usr/bin/env python3
"""The report page in a real browser: every label and legend inside its panel.

Writes report pages with fft16-vectors over runs that stretch the layout in
different ways, injects layout_check.js into a copy of each, opens the copy in
headless Chromium and reads the verdict back from the DOM it dumps. Fails
naming each element that lies outside its panel (or across a plot's data
area, or on top of another). First it runs the check on a small page with
faults put in by hand, so that a check that measures nothing cannot pass.

usage: report_browser.py FFT16_VECTORS LAYOUT_CHECK_JS
Exit status 77 (skipped) when Chromium is not installed, except under CI.
"""
import html
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

SKIPPED = 77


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
def runs(tmp):
    long_name = os.path.join(tmp, "frames <of> a file & a name long enough to wrap " + "x" * 60 + ".dat")
    with open(long_name, "w") as f:
        for k in range(5):
            f.write(" ".join(str(((n * 7 + k * 3) % 11 - 5) / 10) for n in range(32)) + "\n")
    return [
        ("mix", ["--stimulus", "mix", "--frames", "600", "--seed", "1"], "html"),
        ("sweep", ["--stimulus", "random", "--frames", "40", "--sweep", "--sweep-frames", "100"], "html"),
        ("all_wrapped", ["--stimulus", "overflow", "--frames", "12"], "html"),
        ("tiny", ["--stimulus", "random", "--frames", "50", "--amplitude", "0.0005"], "html"),
        ("file", ["--input", long_name], "html"),
        ("svg", ["--stimulus", "mix", "--frames", "200", "--sweep", "--sweep-frames", "50"], "svg"),
    ]


def main():
    binary, check_path = os.path.abspath(sys.argv[1]), sys.argv[2]
    chromium = find_chromium()
    if not chromium:
        print("chromium is not installed (.ci/packages.d/accuracy.txt lists it)")
        return 1 if os.environ.get("CI") else SKIPPED
    with open(check_path, encoding="utf-8") as f:
        check_js = f.read()
    failures = []
    with tempfile.TemporaryDirectory() as tmp:
        failures += check_the_check(chromium, check_js, tmp)
        for name, args, form in runs(tmp):
            page = os.path.join(tmp, f"{name}.{form}")
            r = subprocess.run([binary, "--quiet", "--out", os.path.join(tmp, name), "--report", page] + args,
                               capture_output=True, text=True, timeout=600)
            if r.returncode not in (0, 3):
                failures.append(f"{name}: fft16-vectors failed ({r.returncode}): {r.stderr}")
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
    for f in failures[:60]:
        print(f)
    if failures:
        print(f"{len(failures)} failures")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
