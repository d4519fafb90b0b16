"""The code shown in the README's C interface section is the code of the
tests: every fenced block with a language must appear, verbatim, in one of the
files it is taken from.

    readme_excerpts.py README SOURCE_DIR
"""
import re
import sys

readme, root = sys.argv[1], sys.argv[2]
sources = ["tests/capi/consumer/CMakeLists.txt", "tests/capi/consumer/main.c", "sv/fft16_tb.sv",
           "tests/capi/verilator_bench.sh"]
texts = [open(f"{root}/{name}").read() for name in sources]

text = open(readme).read()
section = text[text.index("<!-- section: capi -->"):text.index("<!-- end: capi -->")]
blocks = re.findall(r"^```(\w+)\n(.*?)^```$", section, re.S | re.M)
stale = [body for _, body in blocks if not any(body in t for t in texts)]
for body in stale:
    print("README excerpt not found in the sources:\n" + body, file=sys.stderr)
if not blocks:
    print("no code excerpts in the README section", file=sys.stderr)
sys.exit(1 if stale or not blocks else 0)
