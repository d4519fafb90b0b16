#!/usr/bin/env bash
# The verification path of docs/compare.md as a test: examples/verify/run.sh makes a
# 64-point set, loads it with its header into set_tb.sv around the reference
# core under Verilator and compares the dumps. The reference core must match
# word for word; a core that reads its bins in the wrong order must be
# caught at the output, with its ranks matching.
#   verify_path.sh RUN_SH FFT_VECTORS FFT_COMPARE WORK
set -euo pipefail
run=$1 work=$4
export FFT_VECTORS=$2 FFT_COMPARE=$3
rm -rf "$work"
fail() { echo "FAIL: $*" >&2; exit 1; }
bash "$run" --work "$work" --frames 40 >match.txt 2>&1 || { cat match.txt; fail "the reference core does not match"; }
grep -q "^match: every word of 4 dumps, 40 frames" match.txt || { cat match.txt; fail "no match line"; }
status=0
bash "$run" --work "$work" --frames 40 --fault 4 >fault.txt 2>&1 || status=$?
[ "$status" = 1 ] || { cat fault.txt; fail "fault 4: status $status, not 1"; }
for r in 0 1 2; do grep -q "^rank $r: match" fault.txt || { cat fault.txt; fail "fault 4: rank $r"; }; done
grep -q "^MISMATCH first at frame 0 bin " fault.txt || { cat fault.txt; fail "fault 4: no first bin named"; }
grep -q "the words before the reordering match" fault.txt || { cat fault.txt; fail "fault 4: the reordering not named"; }
echo "verify path: the reference core matches; a wrong output order is named at the bins"
