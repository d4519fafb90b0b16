#!/usr/bin/env bash
# Co-simulates the streaming core against a vector set of fft-vectors: makes
# the core for the set's datapath with fft-rtl (or takes the sources given),
# builds the Verilator bench (rtl/stream/tb/fft_stream_tb.sv) once per core,
# streams the set's input.hex through it and compares the bins, and on
# request every rank's words, with the set, word for word, by fft-compare;
# each frame's overflow flags (m_axis_tuser) against the set's wrap counts
# (frames.jsonl) when the set has them.
#
#   cosim.sh --vectors DIR --work DIR [options]
#
#   --vectors DIR     a vector set with one word a sample (packing re-im or
#                     im-re) and input.hex; its vectors.svh and datapath.toml
#                     give N, the datapath and the word layout
#   --work DIR        build and run directory (kept: a core's Verilator build
#                     is reused; the dumps are DIR/dump.hex, DIR/rank<r>.hex,
#                     DIR/flags.txt)
#   --core-width B    the core's input parts (default: the set's VEC_IN_BITS)
#   --core FILES      the core's sources, a space-separated list holding a
#                     module fft_stream_top (default: fft-rtl's for the set,
#                     and rtl/stream/*.sv)
#   --fault F         the fault variant F of fft_stream (see its header), in
#   --fault-rank R    rank R (default 0)
#   --stall P         random gaps on s_axis_tvalid and m_axis_tready, P percent
#   --seed S          seed of the gap pattern
#   --timing          check the core's stated latency and no gaps (no stall)
#   --ranks           also compare every rank's words with the set's rank files
#   --alternate       frames forward and inverse in turn, frame 0 forward (the
#                     set's own direction is not compared then: use --no-compare
#                     and check the dump against a forward and an inverse set)
#   --misframe F      tlast one sample early in frame F: its flags must say so
#   --no-compare      simulate and dump only
#   --compare PROG    fft-compare (default: $FFT_COMPARE, else the build's, else PATH's)
#   --rtl PROG        fft-rtl (default: $FFT_RTL, else the build's, else PATH's)
# VERILATOR_JOBS: the threads of a Verilator build (default 4).
# Exit status: 0 when every word and flag matches; 1 on a difference or a
# failed run; 2 on a usage error or a set the bench cannot take.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)

usage() { sed -n '2,/^set -e/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit "${1:-2}"; }
die() { echo "cosim: $*" >&2; exit 2; }

vectors="" work="" core_width="" fault=0 fault_rank=0 stall=0 seed=1 timing=0 ranks=0 compare=1
core_files="" compare_tool=${FFT_COMPARE:-} rtl_tool=${FFT_RTL:-} misframe=-1 alternate=0
while [ $# -gt 0 ]; do
  case $1 in
    --vectors) vectors=$2; shift 2 ;;
    --work) work=$2; shift 2 ;;
    --core-width) core_width=$2; shift 2 ;;
    --core) core_files=$2; shift 2 ;;
    --fault) fault=$2; shift 2 ;;
    --fault-rank) fault_rank=$2; shift 2 ;;
    --stall) stall=$2; shift 2 ;;
    --seed) seed=$2; shift 2 ;;
    --timing) timing=1; shift ;;
    --ranks) ranks=1; shift ;;
    --alternate) alternate=1; shift ;;
    --misframe) misframe=$2; shift 2 ;;
    --no-compare) compare=0; shift ;;
    --compare) compare_tool=$2; shift 2 ;;
    --rtl) rtl_tool=$2; shift 2 ;;
    -h|--help) usage 0 ;;
    *) die "unknown option $1 (see --help)" ;;
  esac
done
[ -n "$vectors" ] && [ -n "$work" ] || die "--vectors and --work are required (see --help)"
svh=$vectors/vectors.svh
[ -f "$svh" ] || die "$svh: no such file; a set of fft-vectors holds it (make the set again with fft-vectors)"
command -v verilator >/dev/null || die "verilator is not installed (Debian package verilator)"

param_or_none() {
  local v
  v=$(sed -n "s/^localparam \(int \|longint \|bit \[63:0\] \|real \)\{0,1\}$1 = \([^;]*\);.*/\2/p" "$svh")
  v=${v#\"}
  echo "${v%\"}"
}
param() {
  local v
  v=$(param_or_none "$1")
  [ -n "$v" ] || die "$svh: no $1 (not a header of fft-vectors)"
  echo "$v"
}
points=$(param VEC_POINTS)
in_bits=$(param VEC_IN_BITS)
out_bits=$(param VEC_OUT_BITS)
split=$(param VEC_SPLIT)
input_hex=$(param_or_none VEC_INPUT_HEX)
rank_prefix=$(param_or_none VEC_RANK_PREFIX)
jsonl=$(param_or_none VEC_JSONL)
toml=$(param_or_none VEC_DATAPATH_TOML)
in_re_lsb=$(param VEC_IN_RE_LSB)
in_im_lsb=$(param VEC_IN_IM_LSB)
out_re_lsb=$(param VEC_OUT_RE_LSB)
out_im_lsb=$(param VEC_OUT_IM_LSB)
[ "$split" = 0 ] ||
  die "$vectors: the split packing holds re and im in files of their own; the bench reads one word a sample (make the set with --packing re-im or im-re)"
[ "$(param_or_none VEC_DP_SCALING)" != block-float ] ||
  die "$vectors: VEC_DP_SCALING = block-float; the streaming core has no block floating point (a rank would hold a whole frame to choose its shift)"
input=$vectors/$input_hex
[ -n "$input_hex" ] && [ -f "$input" ] || die "$vectors: no input.hex (make the set with the hex format, --formats hex)"
core_width=${core_width:-$in_bits}
inverse=0
[ "$(param_or_none VEC_DP_DIRECTION)" = inverse ] && inverse=1
[ "$alternate" = 1 ] && inverse=2

find_tool() {  # find_tool NAME GIVEN: the program
  local tool=$2
  if [ -z "$tool" ]; then
    tool=$root/build/apps/$1/$1
    [ -x "$tool" ] || tool=$(command -v "$1" || true)
  fi
  [ -n "$tool" ] && [ -x "$tool" ] || die "no $1: build the project (cmake --build build) or give its program"
  echo "$tool"
}
[ "$compare" = 1 ] && compare_tool=$(find_tool fft-compare "$compare_tool")

mkdir -p "$work"
shown=${work%/}
work=$(cd "$work" && pwd)

if [ -z "$core_files" ]; then
  # The core of the set's datapath, made again only when it changes.
  rtl_tool=$(find_tool fft-rtl "$rtl_tool")
  config=(--points "$points")
  [ -n "$toml" ] && config=(--config "$vectors/$toml")
  key=$( (cat "$vectors/$toml" 2>/dev/null || echo "$points"; echo "$core_width") | cksum | cut -d' ' -f1)
  core_dir=$work/core-$key
  "$rtl_tool" "${config[@]}" --input-width "$core_width" --out "$core_dir" --quiet ||
    { status=$?; [ $status = 2 ] && exit 2; echo "cosim: fft-rtl failed (status $status)" >&2; exit 1; }
  core_files="$core_dir/fft_stream_top.sv $(echo "$here"/fft_stream*.sv)"
else
  key=own-$(echo "$core_files" | cksum | cut -d' ' -f1)
fi
obj="$work/obj-$key-w$core_width-f$fault-r$fault_rank"
# shellcheck disable=SC2086
stamp=$( (echo "$points $core_width $out_bits $fault $fault_rank"; cat $core_files "$here/tb/fft_stream_tb.sv") | cksum)
if [ -x "$obj/Vfft_stream_tb" ] && [ "$(cat "$obj.stamp" 2>/dev/null)" = "$stamp" ]; then
  :
# shellcheck disable=SC2086
elif ! verilator --binary --timing -j "${VERILATOR_JOBS:-4}" -Wall -O3 --top-module fft_stream_tb --Mdir "$obj" \
    -GN="$points" -GIN_W="$core_width" -GOUT_W="$out_bits" -GFAULT="$fault" -GFAULT_RANK="$fault_rank" \
    $core_files "$here/tb/fft_stream_tb.sv" >"$obj.log" 2>&1; then
  cat "$obj.log" >&2
  echo "cosim: the Verilator build failed (log: $obj.log)" >&2
  exit 1
else
  echo "$stamp" >"$obj.stamp"
fi

rm -f "$work/dump.hex" "$work"/rank[0-9]*.hex "$work/flags.txt"
args=(+input="$input" +dump="$work/dump.hex" +flags="$work/flags.txt" +in_bits="$in_bits" +in_re_lsb="$in_re_lsb"
  +in_im_lsb="$in_im_lsb" +out_re_lsb="$out_re_lsb" +out_im_lsb="$out_im_lsb" +stall="$stall" +seed="$seed"
  +inverse="$inverse" +misframe="$misframe")
[ "$timing" = 1 ] && args+=(+timing)
[ "$ranks" = 1 ] && args+=(+ranks="$work/rank")
start=$(date +%s%N)
status=0
"$obj/Vfft_stream_tb" "${args[@]}" >"$work/sim.log" 2>&1 || status=$?
grep -v 'Verilog \$finish' "$work/sim.log" || true
[ "$status" = 0 ] || { echo "cosim: the simulation failed (status $status)" >&2; exit 1; }
ms=$((($(date +%s%N) - start) / 1000000))
printf 'cosim: simulated in %d.%03d s\n' $((ms / 1000)) $((ms % 1000))
[ "$compare" = 1 ] || exit 0

compare_args=("$vectors" "$shown/dump.hex")
if [ "$ranks" = 1 ]; then
  [ -n "$rank_prefix" ] || die "$vectors: no rank files (make the set with --ranks) to compare the ranks with"
  compare_args+=(--ranks "$shown/rank")
fi
status=0
"$compare_tool" "${compare_args[@]}" || status=$?
case $status in
  0 | 1) ;;
  *) echo "cosim: fft-compare could not compare the dumps (status $status)" >&2; exit 1 ;;
esac
flag_status=0
if [ -n "$jsonl" ] && [ -f "$vectors/$jsonl" ]; then
  python3 "$here/flags.py" "$vectors/$jsonl" "$work/flags.txt" --misframe "$misframe" || flag_status=$?
  [ $flag_status -le 1 ] || { echo "cosim: the flags could not be compared (status $flag_status)" >&2; exit 1; }
fi
[ $status = 0 ] && [ $flag_status = 0 ] || exit 1
