#!/usr/bin/env python3
"""The layers of the source tree, checked from its #include lines.

    layers.py SOURCE_DIR           check the tree
    layers.py --self-test          check that the checker finds each kind of fault

Bottom to top: fixed/, phase/, fft/ (the core: arithmetic and transform),
formats/, console/; batch/, analysis/, capi/ and python/ over the core and
the formats; apps/ on top. A file may include project headers of its own
layer and of the layers below it, never of one above. The core includes no
stream, console or file header of the system either. There is no include
cycle, between files or between folders, nor in the core between units (a
header and its source). Folders that are not part of the
product's layers (tests/, bench/, fuzz/, examples/, sv/, docs/, rtl/, the
build tools in packaging/, build trees) are not checked; a new folder of sources must be given its place here.
"""
import os
import re
import sys
import tempfile

CORE = {"fixed", "phase", "fft"}
# What each folder may include, besides the system's headers.
ALLOWED = {
    "fixed": {"fixed"},
    "phase": {"fixed", "phase"},
    "fft": CORE,
    "formats": CORE | {"formats"},
    "console": CORE | {"formats", "console"},
    # the tools over the core and the formats: one tier
    "batch": CORE | {"formats", "batch", "analysis"},
    "analysis": CORE | {"formats", "analysis", "batch"},
    "capi": CORE | {"formats", "capi"},
    "python": CORE | {"formats", "python", "batch", "analysis"},
    "apps": None,  # anything
}
UNCHECKED = {"tests", "bench", "fuzz", "examples", "sv", "docs", "rtl", "packaging"}
# Streams, the console, files and the file system.
IO_HEADERS = {
    "iostream", "istream", "ostream", "fstream", "sstream", "streambuf", "iosfwd", "iomanip", "ios",
    "syncstream", "spanstream", "strstream", "print", "cstdio", "stdio.h", "filesystem", "unistd.h",
    "fcntl.h", "termios.h", "io.h",
}
SOURCE = re.compile(r"\.(h|hpp|cpp|cc|c)$")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.M)


def sources(root):
    for top in sorted(os.listdir(root)):
        path = os.path.join(root, top)
        if top.startswith((".", "build")) or top in UNCHECKED or not os.path.isdir(path):
            continue
        for d, _, files in os.walk(path):
            for f in sorted(files):
                if SOURCE.search(f):
                    yield os.path.relpath(os.path.join(d, f), root)


def folder(rel):
    return rel.split(os.sep)[0]


def unit(rel):
    return os.path.splitext(rel)[0]


def check(root):
    faults = []
    edges = {}  # project file -> project files it includes
    folders = {}  # folder -> folders it includes
    for rel in sources(root):
        top = folder(rel)
        if top not in ALLOWED:
            faults.append(f"{rel}: {top}/ is not a layer of the tree (see tests/layering/layers.py)")
            continue
        with open(os.path.join(root, rel), encoding="utf-8", errors="replace") as f:
            text = f.read()
        edges[rel] = set()
        for kind, name in INCLUDE.findall(text):
            if kind == "<":
                if top in CORE and (name in IO_HEADERS or name.startswith("sys/")):
                    faults.append(f"{rel}: includes <{name}>: the core holds no stream, console or file")
                continue
            # Quoted: a project header, by its path from the root or beside the file.
            target = None
            for candidate in (name, os.path.join(os.path.dirname(rel), name)):
                if os.path.isfile(os.path.join(root, candidate)):
                    target = os.path.normpath(candidate)
                    break
            if target is None:
                continue  # generated or external
            edges[rel].add(target)
            to = folder(target)
            if to != top:
                folders.setdefault(top, set()).add(to)
            allowed = ALLOWED[top]
            if allowed is not None and to not in allowed:
                faults.append(f"{rel}: includes {target}: {top}/ may not include {to}/, a layer above it")
    faults += [f"include cycle: {' -> '.join(c)}" for c in cycles(edges)]
    # A header and its source are one unit: a.cpp including b.h while b.h
    # includes a.h is a circle of units, though no file includes itself. The
    # core has none.
    units = {}
    for rel, targets in edges.items():
        for target in targets:
            if folder(rel) in CORE and unit(target) != unit(rel):
                units.setdefault(unit(rel), set()).add(unit(target))
    faults += [f"unit cycle: {' -> '.join(c)}" for c in cycles(units)]
    faults += [f"folder cycle: {' -> '.join(c)}" for c in cycles(folders)]
    return faults


def cycles(graph):
    """One cycle through each strongly connected part, as a path."""
    found, state = [], {}

    def visit(node, path):
        state[node] = "open"
        path.append(node)
        for nxt in sorted(graph.get(node, ())):
            if state.get(nxt) == "open":
                found.append(path[path.index(nxt):] + [nxt])
            elif nxt not in state:
                visit(nxt, path)
        path.pop()
        state[node] = "done"

    for node in sorted(graph):
        if node not in state:
            visit(node, [])
    return found


def self_test():
    """Each kind of fault, in a small tree of its own, must be found."""
    trees = {
        "upward include": {"fixed/a.h": '#include "formats/b.h"\n', "formats/b.h": ""},
        "file header in the core": {"fft/a.cpp": "#include <cstdio>\n"},
        "stream header in the core": {"phase/a.h": "#include <sstream>\n"},
        "file cycle": {"fft/a.h": '#include "fft/b.h"\n', "fft/b.h": '#include "a.h"\n'},
        "unit cycle": {"fft/a.h": "", "fft/a.cpp": '#include "fft/b.h"\n', "fft/b.h": '#include "fft/a.h"\n'},
        "folder cycle": {"batch/a.h": '#include "analysis/b.h"\n', "analysis/b.h": '#include "batch/c.h"\n',
                         "batch/c.h": ""},
        "console in the C library": {"capi/a.cpp": '#include "console/b.h"\n', "console/b.h": ""},
        "unknown folder": {"driver/a.cpp": ""},
    }
    clean = {"fixed/a.h": "#include <cstdint>\n", "fft/b.h": '#include "fixed/a.h"\n#include <vector>\n',
             "console/c.cpp": '#include "fft/b.h"\n#include <cstdio>\n', "apps/m.cpp": '#include "console/c.cpp"\n'}
    bad = []
    for name, files in list(trees.items()) + [("clean", clean)]:
        with tempfile.TemporaryDirectory() as root:
            for rel, text in files.items():
                os.makedirs(os.path.join(root, os.path.dirname(rel)), exist_ok=True)
                with open(os.path.join(root, rel), "w") as f:
                    f.write(text)
            faults = check(root)
            if (name == "clean") == bool(faults):
                bad.append(f"{name}: {faults or 'not found'}")
    for b in bad:
        print("self-test:", b, file=sys.stderr)
    return 1 if bad else 0


def main():
    if sys.argv[1:] == ["--self-test"]:
        return self_test()
    faults = check(sys.argv[1])
    for f in faults:
        print(f, file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
