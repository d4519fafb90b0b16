"""The README and the reference pages of docs/ hold together:

- every relative link leads to a file that is there, and a link's #anchor to
  a heading of that file (as the Markdown renderers make anchors of them);
- a code block after `<!-- excerpt: FILE -->` is code of FILE, not a copy
  that drifts: each part of it between lines of "..." is in FILE verbatim;
- every page of docs/ is linked from the README, so that it can be found.

    pages.py ROOT [DOC_DIR]

ROOT is the source tree; DOC_DIR, when given, an installed documentation
folder (share/doc/fft16) whose README and pages are checked the same way.
"""
import os
import re
import sys

FENCE = re.compile(r"^```")
LINK = re.compile(r"\]\(([^)\s]+)\)")
EXCERPT = re.compile(r"^<!-- excerpt: (\S+) -->$")


def anchor(heading):
    # GitHub's rule: lower case, punctuation but hyphens and underscores
    # dropped, each blank a hyphen.
    text = re.sub(r"[^\w\- ]", "", heading.strip().lower())
    return text.replace(" ", "-")


def headings(path):
    found, fence = set(), False
    with open(path, encoding="utf-8") as f:
        for line in f:
            if FENCE.match(line):
                fence = not fence
            elif not fence and re.match(r"^#{1,6} ", line):
                name = anchor(line.lstrip("#"))
                n = 1
                base = name
                while name in found:
                    name = "%s-%d" % (base, n)
                    n += 1
                found.add(name)
    return found


def blocks(lines):
    """(marker or None, first line number, body lines) of each fenced block."""
    out, i = [], 0
    while i < len(lines):
        if FENCE.match(lines[i]):
            marker = EXCERPT.match(lines[i - 1]) if i else None
            j = i + 1
            while j < len(lines) and not FENCE.match(lines[j]):
                j += 1
            out.append((marker.group(1) if marker else None, i + 1, lines[i + 1:j]))
            i = j
        i += 1
    return out


def check_page(page, root, faults):
    with open(page, encoding="utf-8") as f:
        text = f.read()
    lines = text.split("\n")
    where = os.path.dirname(page)
    in_code = set()
    for _, first, body in blocks(lines):
        in_code.update(range(first, first + len(body) + 1))
    for n, line in enumerate(lines, 1):
        if n in in_code:
            continue
        for target in LINK.findall(re.sub(r"`[^`]*`", "", line)):
            if re.match(r"^[a-z]+:", target):
                continue
            name, _, tag = target.partition("#")
            path = os.path.normpath(os.path.join(where, name)) if name else page
            if not os.path.exists(path):
                faults.append("%s:%d: the link %s leads to no file" % (page, n, target))
            elif tag and path.endswith(".md") and tag not in headings(path):
                faults.append("%s:%d: the link %s: %s has no heading of that anchor" % (page, n, target, name or page))
    for source, first, body in blocks(lines):
        if source is None:
            continue
        try:
            with open(os.path.join(root, source), encoding="utf-8") as f:
                code = f.read()
        except OSError as e:
            faults.append("%s:%d: the excerpt's source %s: %s" % (page, first, source, e.strerror))
            continue
        parts, part = [], []
        for line in body + ["..."]:
            if line.strip() == "...":
                if part:
                    parts.append("\n".join(part) + "\n")
                part = []
            else:
                part.append(line)
        for p in parts:
            if p not in code:
                faults.append("%s:%d: this part of the excerpt is not in %s:\n%s" % (page, first, source, p))


def pages(folder):
    found = [os.path.join(folder, "README.md")]
    docs = os.path.join(folder, "docs")
    found += sorted(os.path.join(docs, n) for n in os.listdir(docs) if n.endswith(".md"))
    return found


def main():
    root = sys.argv[1]
    faults = []
    for folder in [root] + sys.argv[2:]:
        found = pages(folder)
        for page in found:
            check_page(page, root, faults)
        with open(found[0], encoding="utf-8") as f:
            linked = {os.path.normpath(os.path.join(folder, t.partition("#")[0])) for t in LINK.findall(f.read())}
        faults += ["%s: no link from the README" % p for p in found[1:] if os.path.normpath(p) not in linked]
    for f in faults:
        print(f, file=sys.stderr)
    sys.exit(1 if faults else 0)


if __name__ == "__main__":
    main()
