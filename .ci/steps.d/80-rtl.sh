#!/usr/bin/env bash
# The reference RTL core at length: 100,000 frames of every stimulus kind
# through the Verilator co-simulation for each configuration built (N = 16
# and 64, cores with 17-bit and with 16-bit inputs, and the saturating core
# with 17-bit inputs against sets of --overflow saturate), every set made by
# fft-vectors and every dump checked word for word by fft-compare; the mix
# sets also with the frame memory after every rank against the set's rank
# files. The six configurations run side by side. Then the resource and
# clock table (yosys, nextpnr-ice40), which must be the one docs/rtl.md
# shows, and its rows in the README.
# Uses the build of .ci/test.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
source .ci/needs.sh
needs rtl verilator:verilator python3:python3 yosys:yosys || exit 0
cmake --build build -j"$(nproc)" --target fft-vectors fft-compare >/dev/null
export FFT_COMPARE=$root/build/apps/fft-compare/fft-compare
frames=${RTL_FRAMES:-100000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# configuration N CORE_WIDTH OVERFLOW: every kind through one core, one set
# at a time. At full scale the overflow frames need 17-bit samples: a core
# with 16-bit inputs takes the overflow and mix kinds at half scale.
configuration() {
  local n=$1 width=$2 overflow=$3 dir="$work/n$1-w$2-$3" kind amplitude ranks set
  mkdir -p "$dir"
  for kind in random impulse tone dc corners overflow mix; do
    amplitude=1 ranks=()
    [ "$width" = 16 ] && case $kind in overflow | mix) amplitude=0.5 ;; esac
    [ "$kind" = mix ] && ranks=(--ranks)
    set="$dir/set"
    rm -rf "$set"
    build/apps/fft-vectors/fft-vectors --points "$n" --overflow "$overflow" --stimulus $kind --frames "$frames" --seed 1 \
      --amplitude $amplitude --input-width "$width" "${ranks[@]}" --formats hex --quiet --no-accuracy --out "$set"
    echo "-- N = $n, $kind (amplitude $amplitude), core with $width-bit inputs, $overflow"
    rtl/cosim.sh --vectors "$set" --work "$dir/cosim" "${ranks[@]}"
  done
}

start=$SECONDS
echo "-- co-simulation, $frames frames a kind"
pids=() names=()
for config in "16 17 wrap" "16 16 wrap" "64 17 wrap" "64 16 wrap" "16 17 saturate" "64 17 saturate"; do
  # shellcheck disable=SC2086
  configuration $config >"$work/${config// /-}.log" 2>&1 &
  pids+=($!) names+=("$config")
done
failed=0
for i in "${!pids[@]}"; do
  status=0
  wait "${pids[$i]}" || status=$?
  cat "$work/${names[$i]// /-}.log"
  if [ $status != 0 ]; then
    echo "-- FAILED: N, input width, overflow: ${names[$i]} (status $status)" >&2
    failed=1
  fi
done
echo "-- co-simulation: $((SECONDS - start)) s in all"
[ $failed = 0 ] || exit 1

# The resource and clock table, which docs/rtl.md shows, and the burst
# core's rows of the README's table beside the streaming core's.
needs rtl-synth yosys:yosys nextpnr-ice40:nextpnr-ice40 || exit 0
echo "-- resources (yosys, nextpnr-ice40)"
start=$SECONDS
python3 rtl/synth.py --out "$work/table.md" --short "$work/short.md" --vectors "$root/build/apps/fft-vectors/fft-vectors"
echo "-- resources: $((SECONDS - start)) s"
sed -n '/<!-- rtl-resources -->/,/<!-- end: rtl-resources -->/p' docs/rtl.md | sed '1d;$d' >"$work/shown.md"
diff -u "$work/shown.md" "$work/table.md" ||
  { echo "the resource table of docs/rtl.md differs from rtl/synth.py's: paste the table above into it" >&2; exit 1; }
sed -n '/<!-- rtl-resources-short -->/,/<!-- end: rtl-resources-short -->/p' README.md | grep '^| burst' >"$work/readme.md" || true
diff -u "$work/readme.md" "$work/short.md" ||
  { echo "the burst core's rows of the README's resource table differ from rtl/synth.py --short's" >&2; exit 1; }
