#!/usr/bin/env bash
# The reference RTL core at length: 100,000 frames of every stimulus kind
# through the Verilator co-simulation, word for word against fft-vectors
# (run under its alias fft16-vectors), for each configuration built
# (16-point core with 17-bit and with 16-bit inputs); then the yosys
# resource table, which must be the README's.
# Uses the build of .ci/test.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
source .ci/needs.sh
needs rtl verilator:verilator python3:python3 yosys:yosys || exit 0
cmake --build build -j"$(nproc)" --target fft16 fft-vectors >/dev/null
frames=${RTL_FRAMES:-100000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

(cd "$work" && for _ in $(seq 16); do echo "0 0"; done >in.dat &&
  printf '0\nin.dat\nout.dat\n' | "$root/build/fft16" >/dev/null)

run() {  # run CORE_WIDTH KIND AMPLITUDE FILE_WIDTH
  local set="$work/set"
  rm -rf "$set"
  build/apps/fft-vectors/fft16-vectors --stimulus "$2" --frames "$frames" --seed 1 --amplitude "$3" \
    --input-width "$4" --quiet --no-accuracy --out "$set"
  rm -f "$set/vectors.csv"
  echo "-- $2 (amplitude $3), core with $1-bit inputs"
  rtl/cosim.sh --vectors "$set" --cos "$work/cos1615b.coe" --sin "$work/sin1615b.coe" \
    --work "$work/cosim" --core-width "$1"
}

start=$SECONDS
echo "-- co-simulation, $frames frames a kind"
for kind in random impulse tone dc corners overflow mix; do run 17 $kind 1 17; done
# At full scale the overflow kind needs 17-bit samples: half scale here.
for kind in random impulse tone dc corners; do run 16 $kind 1 16; done
run 16 overflow 0.5 16
echo "-- co-simulation: $((SECONDS - start)) s in all"

echo "-- resources (yosys)"
python3 rtl/synth.py --out "$work/table.md"
# The README shows this table; it must stay the one the script makes.
sed -n '/<!-- rtl-resources -->/,/<!-- end: rtl-resources -->/p' README.md | sed '1d;$d' >"$work/readme.md"
diff -u "$work/readme.md" "$work/table.md" ||
  { echo "the README's resource table differs from rtl/synth.py's: paste the table above into it" >&2; exit 1; }
