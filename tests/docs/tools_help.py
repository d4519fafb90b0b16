"""Each tool's help helps:

- the examples that end its --help run as shown, each ending with status 0
  and writing what it names (--out, --report, --json, --plot);
- an option typed a letter or two off, or with one dash, is a usage error
  (status 2) whose message asks "did you mean" the option meant, and a word
  near no option asks nothing.

Each tool's examples run in a scratch folder of their own, holding what they
take as the user's: my.toml (a datapath of 18-bit samples), frames.dat (two
frames of samples), and for fft-compare a set of 64 points with its rank
files and dumps that are copies of its own words (so they match).

    tools_help.py BIN_DIR
"""
import os
import shlex
import subprocess
import sys
import tempfile

TOOLS = ["fft-vectors", "fft-compare", "fft-accuracy", "fft-search", "fft-rtl"]


def examples(help_text):
    lines = help_text.split("\n")
    if "Examples:" not in lines:
        return []
    return [l.strip() for l in lines[lines.index("Examples:") + 1:] if l.startswith("  ") and not l.startswith("   ")]


def run(bin_dir, args, cwd):
    return subprocess.run([os.path.join(bin_dir, args[0])] + args[1:], cwd=cwd, capture_output=True, text=True,
                          timeout=600, stdin=subprocess.DEVNULL)


def prepare(bin_dir, tool, d):
    with open(os.path.join(d, "my.toml"), "w") as f:
        f.write('[datapath]\ninput_bits = 18\nrounding = "convergent"\n')
    with open(os.path.join(d, "frames.dat"), "w") as f:
        f.write("\n".join("%g %g" % (0.5 * ((k * 7) % 5 - 2) / 2, 0.25 * ((k * 3) % 4 - 1.5)) for k in range(32)))
    if tool == "fft-compare":
        r = run(bin_dir, ["fft-vectors", "--points", "64", "--stimulus", "mix", "--frames", "20", "--ranks",
                          "--formats", "hex", "--quiet", "--out", "set"], d)
        assert r.returncode == 0, r.stderr
        os.link(os.path.join(d, "set", "output.hex"), os.path.join(d, "dump.hex"))
        # A simulation of the first 10 frames: their 640 words, no more.
        with open(os.path.join(d, "set", "output.hex")) as f:
            words = [l for l in f if not l.startswith("//")]
        with open(os.path.join(d, "short.hex"), "w") as f:
            f.writelines(words[:640])
        for k in range(3):
            os.link(os.path.join(d, "set", "rank%d.hex" % k), os.path.join(d, "rank%d.hex" % k))


# arguments, the suggestion (None: none)
MISTYPED = [
    (["fft-vectors", "--stimulus", "mix", "--frams", "3", "--out", "x"], "--frams: did you mean --frames?"),
    (["fft-vectors", "--stimulus", "mix", "--rnaks", "--out", "x"], "--rnaks: did you mean --ranks?"),
    (["fft-vectors", "--stimulus", "mix", "-points", "64", "--out", "x"], "-points: did you mean --points?"),
    (["fft-vectors", "--stimulus", "mix", "--report-fram=2", "--out", "x"], "--report-fram: did you mean --report-frame?"),
    (["fft-vectors", "--stimulus", "mix", "--seeds", "4"], "--seeds: did you mean --seed?"),
    (["fft-vectors", "--stimulus", "mix", "--xyzzy", "--out", "x"], None),
    (["fft-compare", "set", "dump.hex", "--rank", "r"], "--rank: did you mean --ranks?"),
    (["fft-accuracy", "default", "--froms", "5"], "--froms: did you mean --frames?"),
    (["fft-search", "--tagret", "80"], "--tagret: did you mean --target?"),
]


def main():
    bin_dir = sys.argv[1]
    faults = []
    with tempfile.TemporaryDirectory(prefix="fft16-help-") as d:
        for args, meant in MISTYPED:
            r = run(bin_dir, args, d)
            asked = [l for l in r.stderr.splitlines() if "did you mean" in l]
            if r.returncode != 2 or asked != ([meant] if meant else []) or os.listdir(d):
                faults.append("%s: status %d, wrote %s\n%s" % (" ".join(args), r.returncode, os.listdir(d), r.stderr))
    for tool in TOOLS:
        shown = run(bin_dir, [tool, "--help"], ".").stdout
        commands = examples(shown)
        if not 2 <= len(commands) <= 3:
            faults.append("%s --help ends with %d examples, not two or three" % (tool, len(commands)))
        with tempfile.TemporaryDirectory(prefix="fft16-help-") as d:
            prepare(bin_dir, tool, d)
            for command in commands:
                args = shlex.split(command)
                if args[0] != tool:
                    faults.append("%s: an example runs %s" % (tool, args[0]))
                    continue
                r = run(bin_dir, args, d)
                if r.returncode != 0:
                    faults.append("%s: status %d\n%s%s" % (command, r.returncode, r.stdout, r.stderr))
                    continue
                for option in ("--out", "--report", "--json", "--plot"):
                    if option in args and not os.path.exists(os.path.join(d, args[args.index(option) + 1])):
                        faults.append("%s: wrote no %s" % (command, args[args.index(option) + 1]))
                if tool == "fft-compare" and not r.stdout.rstrip().split("\n")[-1].startswith("match: "):
                    faults.append("%s: the copies of the set's own words do not match:\n%s" % (command, r.stdout))
    for f in faults:
        print(f, file=sys.stderr)
    sys.exit(1 if faults else 0)


if __name__ == "__main__":
    main()
