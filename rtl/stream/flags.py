#!/usr/bin/env python3
"""Checks the streaming core's per-frame flags (the m_axis_tuser of each
frame's tlast beat, as the bench writes them) against the set's frames.jsonl:
a frame's adder (multiplier) flag is 1 exactly where the model counted an
adder (multiplier) register that wrapped or saturated; the misframed flag is
1 for the frame the bench misframed (--misframe F) and 0 elsewhere.

    flags.py FRAMES_JSONL FLAGS_TXT [--misframe F]

Exit status 0: every flag as the model says; 1: a difference (the first
named); 2: files that cannot be read.
"""
import argparse
import json
import sys


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("jsonl")
    ap.add_argument("flags")
    ap.add_argument("--misframe", type=int, default=-1)
    args = ap.parse_args()
    try:
        with open(args.jsonl, encoding="utf-8") as f:
            model = [json.loads(line) for line in f if line.strip()]
        with open(args.flags, encoding="ascii") as f:
            core = [line.split() for line in f if line.strip()]
    except (OSError, ValueError) as e:
        print(f"flags: {e}", file=sys.stderr)
        return 2
    if len(core) != len(model):
        print(f"flags: MISMATCH {len(core)} frames of flags, the set has {len(model)}")
        return 1
    differ = 0
    first = None
    for f, (m, c) in enumerate(zip(model, core)):
        want = [int(m["adder_wraps"] > 0), int(m["multiplier_wraps"] > 0), int(f == args.misframe)]
        got = [int(x) for x in c]
        if got != want:
            differ += 1
            if first is None:
                first = f"frame {f}: core {got}, model {want} (adder, multiplier, misframed)"
    flagged = sum(1 for m in model if m["adder_wraps"] > 0 or m["multiplier_wraps"] > 0)
    if differ:
        print(f"flags: MISMATCH in {differ} of {len(model)} frames, first at {first}")
        return 1
    print(f"flags: match, {len(model)} frames ({flagged} with an overflow)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
