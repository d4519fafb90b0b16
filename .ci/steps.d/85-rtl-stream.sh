#!/usr/bin/env bash
# The streaming core at length: every mode of tests/rtl/stream_tests.sh and
# the default datapath with 17-bit inputs, each at N = 16, 64, 256, 1024 and
# 4096 (a few frames), about 100,000 frames in all, with gaps on both sides;
# every set made by fft-vectors, every rank's words and the bins checked
# word for word by fft-compare and each frame's flags against the set's wrap
# counts. One job a datapath and N, four at a time, each building with one
# thread (about 4 minutes). Then the resource table of rtl/stream/synth.py,
# which must be docs/rtl-stream.md's (about 2.5 minutes). Uses the build of
# .ci/test.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
source .ci/needs.sh
needs rtl verilator:verilator python3:python3 || exit 0
cmake --build build -j4 --target fft-vectors fft-compare fft-rtl >/dev/null
export VERILATOR_JOBS=1 FFT_COMPARE=$root/build/apps/fft-compare/fft-compare FFT_RTL=$root/build/apps/fft-rtl/fft-rtl
scale=${RTL_STREAM_SCALE:-1}  # a fraction of the frames: RTL_STREAM_SCALE=0.1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# job NAME N FRAMES fft-vectors options
job() {
  local name=$1 n=$2 frames=$3 seed
  shift 3
  seed=$(echo "$name $n" | cksum | cut -d' ' -f1)
  build/apps/fft-vectors/fft-vectors --points "$n" "$@" --stimulus mix --frames "$frames" --seed "$seed" --ranks \
    --formats hex,jsonl --quiet --no-accuracy --out "$work/$name-$n/set" >/dev/null
  rtl/stream/cosim.sh --vectors "$work/$name-$n/set" --work "$work/$name-$n/cosim" --ranks --stall 20 --seed "$((seed % 1000 + 1))"
}

modes=(
  "default|--input-width 17"
  "half-up|--rounding half-up"
  "convergent-saturate|--rounding convergent --overflow saturate"
  "narrow-saturate|--overflow saturate --input-bits 12 --adder-bits 13 --multiplier-bits 12"
  "unscaled-4mult|--scaling unscaled --product 4-multiply"
  "schedule|--scaling SCHEDULE --rounding convergent --phase-bits 18"
  "inverse|--direction inverse --product 4-multiply --rounding half-up --overflow saturate"
  "digit-reversed|--order digit-reversed --phase-bits 10 --input-bits 20"
)
# frames a mode at each N
declare -A frames=([16]=5000 [64]=4000 [256]=2500 [1024]=1000 [4096]=24)
declare -A schedule=([16]=1,1 [64]=1,1,0 [256]=2,1,1,0 [1024]=2,1,1,1,0 [4096]=2,2,1,1,1,0)

start=$SECONDS
names=() commands=()
for n in 16 64 256 1024 4096; do
  for m in "${modes[@]}"; do
    count=$(python3 -c "print(max(2, int(${frames[$n]} * $scale)))")
    names+=("${m%%|*}-$n") commands+=("$n $count ${m#*|}")
  done
done
total=0
running=0 failed=0 pids=() logs=()
for i in "${!names[@]}"; do
  read -r n count options <<<"${commands[$i]}"
  options=${options//SCHEDULE/${schedule[$n]}}
  total=$((total + count))
  log=$work/${names[$i]}.log
  # shellcheck disable=SC2086
  job "${names[$i]%-*}" "$n" "$count" $options >"$log" 2>&1 &
  pids+=($!) logs+=("$log")
  running=$((running + 1))
  if [ $running -ge 4 ]; then
    wait -n || true
    running=$((running - 1))
  fi
done
for i in "${!pids[@]}"; do
  status=0
  wait "${pids[$i]}" || status=$?
  if [ $status != 0 ] || ! grep -q "^match: every word" "${logs[$i]}" || grep -q "MISMATCH" "${logs[$i]}"; then
    cat "${logs[$i]}"
    echo "-- FAILED: ${names[$i]} (status $status)" >&2
    failed=1
  else
    echo "-- ${names[$i]}: $(grep '^match: every word' "${logs[$i]}"); $(grep '^flags:' "${logs[$i]}")"
  fi
done
echo "-- streaming core: $total frames, $((SECONDS - start)) s in all"
[ $failed = 0 ] || exit 1

# The resource and clock table, which docs/rtl-stream.md shows as made, its
# rows in the README, and the calibration fft-search estimates from.
needs rtl-stream-synth yosys:yosys nextpnr-ice40:nextpnr-ice40 || exit 0
start=$SECONDS
python3 rtl/stream/synth.py --out "$work/table.md" --short "$work/short.md" --calibration "$work/calibration.json" \
  --rtl "$FFT_RTL"
echo "-- streaming core's resources: $((SECONDS - start)) s"
sed -n '/<!-- rtl-stream-resources -->/,/<!-- end: rtl-stream-resources -->/p' docs/rtl-stream.md | sed '1d;$d' >"$work/doc.md"
diff -u "$work/doc.md" "$work/table.md" ||
  { echo "docs/rtl-stream.md's resource table differs from rtl/stream/synth.py's: paste the table above into it" >&2; exit 1; }
sed -n '/<!-- rtl-resources-short -->/,/<!-- end: rtl-resources-short -->/p' README.md | grep '^| streaming' >"$work/readme.md" || true
diff -u "$work/readme.md" "$work/short.md" ||
  { echo "the streaming core's rows of the README's resource table differ from rtl/stream/synth.py --short's" >&2; exit 1; }
diff -u analysis/stream_area.json "$work/calibration.json" ||
  { echo "analysis/stream_area.json differs from rtl/stream/synth.py --calibration's: copy the file above over it" >&2; exit 1; }
