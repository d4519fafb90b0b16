#!/usr/bin/env bash
# The quick start, examples/run.sh, on the programs of this build: it runs
# fft16 on the shipped frame and makes the vector set and its report page,
# and every place it names at the end is there.
#   quick_start.sh RUN_SH BUILD_DIR WORK_DIR
set -euo pipefail
run_sh=$1 build=$2 work=$3
rm -rf "$work"
mkdir -p "$work"
FFT16_BUILD=$build FFT16_EXAMPLE_OUT=$work/out bash "$run_sh" >"$work/stdout.txt" 2>"$work/stderr.txt" ||
  { cat "$work/stdout.txt" "$work/stderr.txt"; echo "examples/run.sh failed"; exit 1; }
fail() { echo "quick start: $*"; cat "$work/stdout.txt"; exit 1; }

# The two tones of 0.3 at bin 1 and 0.2 at bin 5: 9830 - 1j and 6553 in
# units of 2^-15 (docs/console.md, "The files").
[ "$(sed -n '3p;4p;11p' "$work/out/fft16/cxk.dat" | tr '\n' ' ')" = "9830 -1 6553 " ] ||
  fail "cxk.dat does not hold the two tones"
cmp -s "$work/out/fft16/console.txt" <(sed -n '/^== 1/,/^== 2/p' "$work/stdout.txt" | sed '1d;$d' | sed '$d') ||
  fail "console.txt is not the console the run showed"
grep -q '"input_bits": 18' "$work/out/set/summary.json" || fail "the set is not of the 18-bit datapath"
grep -q '</html>' "$work/out/set/report.html" || fail "no whole report page"
# The last lines name where each result is; each is there.
places=$(tail -n 4 "$work/stdout.txt" | sed -E 's/^[^:]*: +//')
[ "$(echo "$places" | wc -l)" = 4 ] || fail "not four places named"
while read -r place; do
  [ -e "$place" ] || fail "$place is named but not there"
done <<<"$places"
