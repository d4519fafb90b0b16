#!/usr/bin/env bash
# Tests of the streaming core (rtl/stream/), one group per ctest test:
#   stream_tests.sh GROUP WORK FFT_VECTORS FFT_COMPARE FFT_RTL
#   lint     Verilator -Wall lint of the core for every N and of several
#            datapaths and fault variants, through fft-rtl's wrapper; the
#            bench; what fft-rtl refuses
#   cosim    at N = 16 and 64 the default datapath against sets of
#            fft-vectors, word for word with fft-compare, every rank's words
#            too, and each frame's overflow flags against the set's wrap
#            counts, with gaps on both handshakes; the stated latency with no
#            gap, in both orders; a misplaced
#            tlast flagged; frames of both directions in turn; a core of
#            one's own through --core; sets the bench cannot take
#   modes16, modes64
#            every mode at N = 16 or 64 in datapaths beside the default
#   faults   every fault variant fails, and the first difference fft-compare
#            names (frame, rank, position) is the first found apart here
# Exit 77 (skipped) only when verilator is not installed outside CI.
set -euo pipefail
group=$1 work=$2 vectors_tool=$3 compare_tool=$4 rtl_tool=$5
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
stream=$root/rtl/stream
export FFT_COMPARE=$compare_tool FFT_RTL=$rtl_tool

if ! command -v verilator >/dev/null; then
  echo "verilator not installed"
  [ "${CI:-}" = true ] && exit 1
  exit 77
fi
rm -rf "$work"
mkdir -p "$work"
cd "$work"

fail() { echo "FAIL: $*" >&2; exit 1; }
vectors() {  # vectors DIR [fft-vectors options]: hex files and frames.jsonl
  local out=$1
  shift
  "$vectors_tool" "$@" --formats hex,jsonl --quiet --out "$out" >/dev/null 2>&1 || fail "fft-vectors $*"
}
cosim() {  # cosim LOG [cosim.sh options]: must match, every dump and the flags
  local log=$1
  shift
  "$stream/cosim.sh" "$@" >"$log" 2>&1 || { cat "$log"; fail "cosim $*"; }
  grep -q "^match: every word" "$log" || { cat "$log"; fail "cosim $*: no match line"; }
}
sources=("$stream"/fft_stream*.sv)

case $group in
lint)
  # Through fft-rtl, as a user builds it: every N, and datapaths that take
  # every branch of the core's generate blocks.
  i=0
  for config in "--points 16" "--points 64" "--points 256" "--points 1024" "--points 4096" \
    "--points 64 --rounding convergent --overflow saturate --product 4-multiply --order digit-reversed" \
    "--points 256 --scaling unscaled --rounding half-up --input-bits 12 --phase-bits 20" \
    "--points 16 --scaling 0,1 --input-bits 24 --phase-bits 8 --adder-bits 30 --multiplier-bits 28"; do
    i=$((i + 1))
    # shellcheck disable=SC2086
    "$rtl_tool" $config --out core$i --quiet || fail "fft-rtl $config"
    for fault in 0 1 2 3 4; do
      verilator --lint-only -Wall --top-module fft_stream_top -GFAULT=$fault core$i/fft_stream_top.sv "${sources[@]}" ||
        fail "lint of $config, fault $fault"
    done
  done
  "$rtl_tool" --points 64 --input-width 17 --out core17 --quiet || fail "fft-rtl --input-width 17"
  verilator --lint-only -Wall --timing --top-module fft_stream_tb -GN=64 -GIN_W=17 -GOUT_W=17 \
    core17/fft_stream_top.sv "${sources[@]}" "$stream/tb/fft_stream_tb.sv" || fail "lint of the bench"
  # What the core cannot take is refused, naming why (status 2).
  refuse() {  # refuse TEXT fft-rtl options
    local text=$1 status=0
    shift
    "$rtl_tool" "$@" --out refused >refuse.txt 2>&1 || status=$?
    [ $status = 2 ] && grep -q -- "$text" refuse.txt || { cat refuse.txt; fail "fft-rtl $*: status $status, want 2 and '$text'"; }
  }
  refuse "block floating point" --scaling block-float
  refuse "input width" --input-bits 18 --input-width 17
  refuse "points" --points 32
  echo "lint: clean"
  ;;

cosim)
  for n in 16 64; do
    # The default datapath with 17-bit inputs: every kind of frame at full
    # scale, the overflowing ones included, with gaps on both sides.
    vectors mix-$n --points $n --stimulus mix --frames 300 --seed 5 --input-width 17 --ranks
    cosim mix-$n.txt --vectors mix-$n --work w-$n --stall 25 --seed 3 --ranks
    grep -q "^rank $(( n == 16 ? 1 : 2 )): match" mix-$n.txt || { cat mix-$n.txt; fail "N = $n: the last rank not compared"; }
    grep -q "^flags: match, 300 frames ([1-9]" mix-$n.txt || { cat mix-$n.txt; fail "N = $n: no frame overflowed"; }
    # Continuous input: the stated latency for every frame, no gap.
    cosim timing-$n.txt --vectors mix-$n --work w-$n --timing
    grep -q "no gap in or out, as stated" timing-$n.txt || { cat timing-$n.txt; fail "N = $n: timing"; }
  done
  # The timing of the digit-reversed order, which has no buffer.
  vectors dr --points 64 --order digit-reversed --stimulus random --frames 20 --seed 4
  cosim timing-dr.txt --vectors dr --work wdr --timing
  grep -q "latency 84 cycles" timing-dr.txt || { cat timing-dr.txt; fail "digit-reversed latency"; }
  grep -q "latency 149 cycles" timing-64.txt || { cat timing-64.txt; fail "natural latency at 64 points"; }
  grep -q "latency 46 cycles" timing-16.txt || { cat timing-16.txt; fail "natural latency at 16 points"; }
  # A tlast one sample early in frame 7 is flagged on that frame alone, and
  # the bins are still right.
  cosim misframe.txt --vectors mix-64 --work w-64 --misframe 7 --stall 10
  # Frames of both directions in turn, the direction a frame's first tuser:
  # even frames against a forward set, odd ones against an inverse set of
  # the same frames.
  vectors fwd --points 64 --stimulus random --frames 40 --seed 9
  vectors inv --points 64 --stimulus random --frames 40 --seed 9 --direction inverse
  "$stream/cosim.sh" --vectors fwd --work walt --alternate --stall 10 --no-compare >alt.txt 2>&1 || { cat alt.txt; fail "alternate"; }
  mkdir -p both && cp fwd/vectors.svh both/
  python3 - fwd/output.hex inv/output.hex both/output.hex <<'PY'
import json, sys
def words(p): return [l for l in open(p) if l.strip() and not l.startswith("//")]
f, i = words(sys.argv[1]), words(sys.argv[2])
with open(sys.argv[3], "w") as out:
    for k in range(0, len(f), 64):
        out.writelines((f if (k // 64) % 2 == 0 else i)[k:k + 64])
# A set put together by hand has no manifest: its summary lists none.
summary = json.load(open("fwd/summary.json"))
summary["files"] = [n for n in summary["files"] if n != "manifest.json"]
json.dump(summary, open("both/summary.json", "w"))
PY
  "$compare_tool" both walt/dump.hex >alt-compare.txt || { cat alt-compare.txt; fail "alternating directions"; }
  # A core of one's own: copies of the sources from another folder.
  mkdir -p own && cp w-16/core-*/fft_stream_top.sv "${sources[@]}" own/
  cosim own.txt --vectors mix-16 --work wown --core "$(echo "$work"/own/*.sv)"
  # Sets the bench cannot take are refused with what to do (status 2).
  refuse() {  # refuse SET TEXT
    local status=0
    "$stream/cosim.sh" --vectors "$1" --work wrefuse >refuse.txt 2>&1 || status=$?
    [ $status = 2 ] && grep -q -- "$2" refuse.txt || { cat refuse.txt; fail "$1: status $status, want 2 and '$2'"; }
  }
  vectors split --points 16 --stimulus dc --frames 2 --packing split
  refuse split "make the set with --packing re-im or im-re"
  vectors bfp --points 16 --stimulus dc --frames 2 --scaling block-float
  refuse bfp "no block floating point"
  if "$stream/cosim.sh" --vectors mix-16 --work w-16 --core-width 16 >wide.txt 2>&1; then
    fail "17-bit samples went into a 16-bit core"
  fi
  grep -q "beyond the core's 16-bit inputs" w-16/sim.log || { cat wide.txt; fail "no message for a sample too wide"; }
  ;;

modes16 | modes64)
  # Every mode, each in datapaths beside the default, every rank's words and
  # the flags, with gaps on both sides.
  n=${group#modes}
  i=0
  while read -r config; do
    [ -n "$config" ] || continue
    i=$((i + 1))
    # A schedule has a shift a rank: two at 16 points.
    [ $n = 16 ] && config=$(sed -E 's/--scaling ([0-9]),([0-9]),[0-9]/--scaling \1,\2/' <<<"$config")
    # shellcheck disable=SC2086
    vectors mode$i-$n --points $n $config --stimulus mix --frames 120 --seed $i --ranks
    cosim mode$i-$n.txt --vectors mode$i-$n --work wm$i-$n --stall 15 --seed $i --ranks
  done <<'CONFIGS'
--rounding half-up
--rounding convergent --overflow saturate
--overflow saturate --input-bits 12 --adder-bits 13 --multiplier-bits 12
--scaling unscaled --product 4-multiply
--scaling 1,1,0 --rounding convergent --phase-bits 18
--direction inverse --product 4-multiply --rounding half-up --overflow saturate
--order digit-reversed --phase-bits 10 --input-bits 20
--direction inverse --order digit-reversed --scaling 2,0,1 --overflow saturate --multiplier-bits 20
CONFIGS
  ;;

faults)
  # The first difference of the dumps, found here by cmp on the bare words:
  # the first frame that differs in any dump, and in it the first rank,
  # then the output, as fft-compare orders them.
  words() { grep -v '^//' "$1"; }
  first_difference() {  # first_difference SET WORK N RANKS
    local set=$1 dir=$2 n=$3 count=$4 best="" best_frame="" r line frame
    for ((r = 0; r <= count; r++)); do
      local expected=$set/rank$r.hex dump=$dir/rank$r.hex place="rank $r position"
      [ $r = "$count" ] && expected=$set/output.hex dump=$dir/dump.hex place="bin"
      line=$(cmp <(words "$expected") <(words "$dump") 2>/dev/null | sed -n 's/.* line \([0-9]*\)$/\1/p')
      [ -n "$line" ] || continue
      frame=$(((line - 1) / n))
      if [ -z "$best" ] || [ "$frame" -lt "$best_frame" ]; then
        best="frame $frame $place $(((line - 1) % n))" best_frame=$frame
      fi
    done
    echo "${best:-none}"
  }
  vectors set16 --points 16 --stimulus mix --frames 24 --seed 1 --input-width 17 --ranks
  vectors set64 --points 64 --stimulus mix --frames 24 --seed 1 --input-width 17 --ranks
  vectors sat64 --points 64 --overflow saturate --stimulus mix --frames 24 --seed 1 --input-width 17 --ranks
  # fault rank set ranks-of-set: the variant caught, first at the rank it is in
  check() {
    local f=$1 r=$2 set=$3 count=$4 n status named found
    n=$(sed -n 's/^localparam int VEC_POINTS = \([0-9]*\);.*/\1/p' $set/vectors.svh)
    status=0
    "$stream/cosim.sh" --vectors $set --work w$f-$set --fault $f --fault-rank $r --ranks --stall 10 >f$f-$set.txt 2>&1 || status=$?
    [ $status = 1 ] || { cat f$f-$set.txt; fail "fault $f in rank $r of $set: status $status, not a difference"; }
    named=$(sed -n 's/^MISMATCH first at \(frame [0-9]* [a-z]* [0-9]*\( position [0-9]*\)\{0,1\}\):.*/\1/p' f$f-$set.txt | head -1)
    found=$(first_difference $set w$f-$set "$n" "$count")
    [ -n "$named" ] && [ "$named" = "$found" ] ||
      { cat f$f-$set.txt; fail "fault $f in rank $r of $set: the report names '$named', the first difference is '$found'"; }
    grep -q "^frame [0-9]* rank $r " <<<"$found" || fail "fault $f in rank $r of $set: first difference '$found'"
    echo "fault $f in rank $r of $set: $(grep -m1 '^MISMATCH first' f$f-$set.txt)"
  }
  check 1 0 set16 2   # a rounding bit
  check 1 1 set64 3
  check 2 0 set16 2   # a memory one word short
  check 2 1 set64 3
  check 3 0 set16 2   # leg 3 reads leg 2's phase factor
  check 3 1 set64 3
  check 4 0 sat64 3   # a saturation lost
  ;;

*)
  echo "unknown group $group" >&2
  exit 2
  ;;
esac
