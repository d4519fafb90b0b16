"""Every command of the README runs: its ```bash blocks, in order, in one
shell (so that an `export` or a file of one recipe serves the next), in a
scratch copy of the tree's top level whose build/ is this build and whose
$HOME is scratch too, each block ending with status 0.

The README's two unmarked command blocks are the top-level ones that build
everything, ./examples/run.sh and `bash .ci/test`; CI runs both itself
(.ci/run and .ci/steps.d/90-quick-start.sh) and tests/docs/quick_start.sh
runs the first on this build. Any other unmarked block is a fault: a command
that no test would run.

    readme_commands.py SOURCE_DIR BUILD_DIR
"""
import os
import re
import shlex
import subprocess
import sys
import tempfile

TOP_LEVEL = ["./examples/run.sh", "bash .ci/test"]


def command_blocks(text):
    """(line, language, body) of every fenced block."""
    found = []
    lines = text.split("\n")
    i = 0
    while i < len(lines):
        m = re.match(r"^```(\w*)$", lines[i])
        if m:
            j = i + 1
            while not lines[j].startswith("```"):
                j += 1
            found.append((i + 1, m.group(1), "\n".join(lines[i + 1:j])))
            i = j
        i += 1
    return found


def main():
    source, build = sys.argv[1], sys.argv[2]
    with open(os.path.join(source, "README.md"), encoding="utf-8") as f:
        blocks = command_blocks(f.read())
    faults = []
    unmarked = [(n, body) for n, language, body in blocks if language == ""]
    if [body for _, body in unmarked] != TOP_LEVEL:
        faults.append("README: the blocks without a language must be the two top-level commands %s, not %s"
                      % (TOP_LEVEL, [body for _, body in unmarked]))
    bash = [(n, body) for n, language, body in blocks if language == "bash"]
    if not bash:
        faults.append("README: no bash blocks")
    with tempfile.TemporaryDirectory(prefix="fft16-readme-") as work:
        tree = os.path.join(work, "tree")
        os.mkdir(tree)
        for name in os.listdir(source):
            if name not in ("build", ".git") and not name.startswith("build-"):
                os.symlink(os.path.join(source, name), os.path.join(tree, name))
        os.symlink(build, os.path.join(tree, "build"))
        home = os.path.join(work, "home")
        os.mkdir(home)
        # One script: each block in a subshell-free sequence, its line named
        # on the way in, the first failing command stopping the run.
        script = ["set -euo pipefail", 'trap \'echo "README line $readme_line: the block ended with status $?" >&2\' ERR']
        for n, body in bash:
            script += ["readme_line=%d" % n, "echo %s" % shlex.quote("== README line %d" % n), body]
        env = {k: v for k, v in os.environ.items() if k not in ("PKG_CONFIG_PATH", "LD_LIBRARY_PATH", "PYTHONPATH")}
        env.update(HOME=home, PYTHONDONTWRITEBYTECODE="1")
        r = subprocess.run(["bash", "-c", "\n".join(script)], cwd=tree, env=env, capture_output=True, text=True,
                           timeout=900)
        sys.stdout.write(r.stdout)
        sys.stderr.write(r.stderr)
        if r.returncode != 0:
            faults.append("README: the commands ended with status %d" % r.returncode)
        # The recipes' claims that a reader would act on.
        expect = [("frame", "bins 0 to 3 of an impulse of 0.5: 1024 1024 1024 1024"),
                  ("fft-compare", "the frame holds the expected words in another order: bins 1 and 2"),
                  ("SystemVerilog", "bin 0: 1024 0")]
        for what, text in expect:
            if r.returncode == 0 and text not in r.stdout:
                faults.append("README: %s printed no %r" % (what, text))
    for f in faults:
        print(f, file=sys.stderr)
    sys.exit(1 if faults else 0)


if __name__ == "__main__":
    main()
