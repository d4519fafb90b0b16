#!/usr/bin/env bash
# Co-simulates an FFT core against a vector set of fft-vectors: builds the
# Verilator bench (rtl/tb/fft_r4dif_tb.sv) for the set's N and input width,
# streams the set's input.hex through the core, dumps the bins (and on request
# the frame memory after every rank) and compares the dumps with the set,
# word for word, with fft-compare.
#
#   cosim.sh --vectors DIR --work DIR [options]
#
#   --vectors DIR     a vector set of any N with one word a sample (the re-im
#                     or im-re packing); N, the widths, the word layout and
#                     the file names come from its vectors.svh
#   --work DIR        build and run directory (kept: the Verilator build is
#                     reused, and the dumps land in DIR/dump.hex, DIR/rank<r>.hex)
#   --cos/--sin COE   other ROM files than the set's own (VEC_COS_COE, VEC_SIN_COE)
#   --core-width B    input width of the core (default: the set's VEC_IN_BITS)
#   --fault F         build the fault variant F of fft_r4dif (see its header)
#   --stall P         random gaps on s_valid and m_ready, P percent of cycles
#   --seed S          seed of the gap pattern
#   --timing          check the documented latency and frame period
#   --misframe F      s_last one sample early in frame F: the core must flag
#                     that frame misframed, and only it (its bins still match)
#   --ranks           also dump the frame memory after each rank and compare
#                     it with the set's rank files (a set made with --ranks)
#   --no-compare      simulate and dump only
#   --core FILES      the core's sources (default: rtl/*.sv), to swap in another core
#                     (a space-separated list)
#   --compare PROG    the fft-compare program (default: $FFT_COMPARE, else the
#                     build's build/apps/fft-compare/fft-compare, else PATH's)
# Exit status: 0 when every word matches; 1 on a difference or a failed run;
# 2 on a usage error or a set the bench cannot take.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

usage() { sed -n '2,/^set -e/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit "${1:-2}"; }
die() { echo "cosim: $*" >&2; exit 2; }

vectors="" cos="" sin="" work="" core_width="" fault=0 stall=0 seed=1 timing=0 ranks=0 compare=1 misframe=-1
core_files="" compare_tool=${FFT_COMPARE:-}
while [ $# -gt 0 ]; do
  case $1 in
    --vectors) vectors=$2; shift 2 ;;
    --cos) cos=$2; shift 2 ;;
    --sin) sin=$2; shift 2 ;;
    --work) work=$2; shift 2 ;;
    --core-width) core_width=$2; shift 2 ;;
    --fault) fault=$2; shift 2 ;;
    --stall) stall=$2; shift 2 ;;
    --seed) seed=$2; shift 2 ;;
    --timing) timing=1; shift ;;
    --misframe) misframe=$2; shift 2 ;;
    --ranks) ranks=1; shift ;;
    --no-compare) compare=0; shift ;;
    --core) core_files=$2; shift 2 ;;
    --compare) compare_tool=$2; shift 2 ;;
    -h|--help) usage 0 ;;
    *) die "unknown option $1 (see --help)" ;;
  esac
done
[ -n "$vectors" ] && [ -n "$work" ] || die "--vectors and --work are required (see --help)"
svh=$vectors/vectors.svh
[ -f "$svh" ] || die "$svh: no such file; a set of fft-vectors holds it (make the set again with fft-vectors)"
command -v verilator >/dev/null || die "verilator is not installed (Debian package verilator)"

# A parameter of the set's header: `localparam [type] NAME = VALUE;`, the
# value without its quotes.
param() {
  local v
  v=$(sed -n "s/^localparam \(int \|longint \|bit \[63:0\] \|real \)\{0,1\}$1 = \([^;]*\);.*/\2/p" "$svh")
  [ -n "$v" ] || die "$svh: no $1 (not a header of fft-vectors)"
  v=${v#\"}
  echo "${v%\"}"
}
# The same, "" for a parameter the header does not hold.
param_or_none() {
  local v
  v=$(sed -n "s/^localparam \(int \|longint \|bit \[63:0\] \|real \)\{0,1\}$1 = \([^;]*\);.*/\2/p" "$svh")
  v=${v#\"}
  echo "${v%\"}"
}
points=$(param VEC_POINTS)
in_bits=$(param VEC_IN_BITS)
in_frac=$(param VEC_IN_FRAC_BITS)
out_bits=$(param VEC_OUT_BITS)
out_frac=$(param VEC_OUT_FRAC_BITS)
split=$(param VEC_SPLIT)
mult_alg=$(param VEC_MULT_ALG)
input_hex=$(param VEC_INPUT_HEX)
cos_coe=$(param VEC_COS_COE)
sin_coe=$(param VEC_SIN_COE)
rank_prefix=$(param VEC_RANK_PREFIX)
in_re_lsb=$(param VEC_IN_RE_LSB)
in_im_lsb=$(param VEC_IN_IM_LSB)
out_re_lsb=$(param VEC_OUT_RE_LSB)
out_im_lsb=$(param VEC_OUT_IM_LSB)
[ "$split" = 0 ] ||
  die "$vectors: the split packing holds re and im in files of their own; the bench reads one word a sample (make the set with --packing re-im or im-re)"
[ "$mult_alg" = 0 ] || die "$vectors: VEC_MULT_ALG = $mult_alg; the core has the 3-multiply 5-add product (0)"
[ "$in_frac" = 15 ] && [ "$out_bits" = 17 ] && [ "$out_frac" = 15 ] ||
  die "$vectors: samples of $in_frac fraction bits, a spectrum of $out_bits bits with $out_frac; the core takes Q1.15 samples and puts out 17-bit Q2.15 bins"
# A set of another datapath than the default carries its description (the
# VEC_DP_ group); the core is the default datapath, field by field.
# The overflow is the core's parameter SATURATE.
for field in INPUT_BITS:16 PHASE_BITS:16 ADDER_BITS:17 MULTIPLIER_BITS:16 SCALING:halve ROUNDING:truncate \
  PRODUCT:3-multiply DIRECTION:forward ORDER:natural; do
  value=$(param_or_none "VEC_DP_${field%%:*}")
  [ -z "$value" ] || [ "$value" = "${field#*:}" ] ||
    die "$vectors: VEC_DP_${field%%:*} = $value; the core's datapath has ${field#*:} (make the set with the default datapath)"
done
saturate=0
case $(param_or_none VEC_DP_OVERFLOW) in
  "" | wrap) ;;
  saturate) saturate=1 ;;
  *) die "$vectors: VEC_DP_OVERFLOW = $(param_or_none VEC_DP_OVERFLOW); the core wraps or saturates" ;;
esac
input=$vectors/$input_hex
[ -n "$input_hex" ] && [ -f "$input" ] || die "$vectors: no input.hex (make the set with the hex format, --formats hex)"
cos=${cos:-$vectors/$cos_coe}
sin=${sin:-$vectors/$sin_coe}
core_width=${core_width:-$in_bits}

if [ "$compare" = 1 ]; then
  if [ -z "$compare_tool" ]; then
    compare_tool=$here/../build/apps/fft-compare/fft-compare
    [ -x "$compare_tool" ] || compare_tool=$(command -v fft-compare || true)
  fi
  [ -n "$compare_tool" ] && [ -x "$compare_tool" ] ||
    die "no fft-compare: build the project (cmake --build build) or give --compare PROG"
fi

mkdir -p "$work"
shown=${work%/}  # the dumps are named in the report as the user named them
work=$(cd "$work" && pwd)
python3 "$here/coe2mem.py" --depth "$points" "$cos" "$work/cos.mem"
python3 "$here/coe2mem.py" --depth "$points" "$sin" "$work/sin.mem"

if [ -z "$core_files" ]; then
  core_files="$here/radix4_core.sv $here/cmplx_mul_3.sv $here/phase_rom.sv $here/fft_r4dif.sv"
fi
obj="$work/obj-n$points-w$core_width-s$saturate-f$fault"
# The build is reused while its sources and parameters stay the same.
# shellcheck disable=SC2086
stamp=$( (echo "$points $core_width $saturate $fault $work"; cat $core_files "$here/tb/fft_r4dif_tb.sv") | cksum)
if [ -x "$obj/Vfft_r4dif_tb" ] && [ "$(cat "$obj.stamp" 2>/dev/null)" = "$stamp" ]; then
  :
# shellcheck disable=SC2086
elif ! verilator --binary --timing -j 8 -Wall -O3 --top-module fft_r4dif_tb --Mdir "$obj" \
    -GN="$points" -GIN_W="$core_width" -GSATURATE="$saturate" -GFAULT="$fault" \
    -GCOS_MEM="\"$work/cos.mem\"" -GSIN_MEM="\"$work/sin.mem\"" \
    $core_files "$here/tb/fft_r4dif_tb.sv" >"$obj.log" 2>&1; then
  cat "$obj.log" >&2
  echo "cosim: the Verilator build failed (log: $obj.log)" >&2
  exit 1
else
  echo "$stamp" >"$obj.stamp"
fi

rm -f "$work/dump.hex" "$work"/rank[0-9]*.hex
args=(+input="$input" +dump="$work/dump.hex" +in_bits="$in_bits" +in_re_lsb="$in_re_lsb"
  +in_im_lsb="$in_im_lsb" +out_re_lsb="$out_re_lsb" +out_im_lsb="$out_im_lsb" +stall="$stall" +seed="$seed"
  +misframe="$misframe")
[ "$timing" = 1 ] && args+=(+timing)
[ "$ranks" = 1 ] && args+=(+ranks="$work/rank")
start=$(date +%s%N)
status=0
"$obj/Vfft_r4dif_tb" "${args[@]}" >"$work/sim.log" 2>&1 || status=$?
grep -v 'Verilog \$finish' "$work/sim.log" || true
[ "$status" = 0 ] || { echo "cosim: the simulation failed (status $status)" >&2; exit 1; }
ms=$((($(date +%s%N) - start) / 1000000))
printf 'cosim: simulated in %d.%03d s\n' $((ms / 1000)) $((ms % 1000))
[ "$compare" = 1 ] || exit 0

compare_args=("$vectors" "$shown/dump.hex")
if [ "$ranks" = 1 ]; then
  if [ -n "$rank_prefix" ]; then
    compare_args+=(--ranks "$shown/rank")
  else
    echo "cosim: the set has no rank files (made without --ranks): the rank dumps are not compared"
  fi
fi
status=0
"$compare_tool" "${compare_args[@]}" || status=$?
case $status in
  0 | 1) exit "$status" ;;
  *) echo "cosim: fft-compare could not compare the dumps (status $status)" >&2; exit 1 ;;
esac
