#!/usr/bin/env bash
# Co-simulates an FFT core against a vector set: builds the Verilator bench
# (rtl/tb/fft_r4dif_tb.sv) for the set's N, streams the set's input.hex
# through the core, dumps the bins and compares them with the set's output.hex
# word for word (rtl/compare_dump.py).
#
#   cosim.sh --vectors DIR --cos COE --sin COE --work DIR [options]
#
#   --vectors DIR     a vector set (input.hex, output.hex) in the default re-im
#                     packing; N and the input part width are read from the
#                     header of input.hex
#   --cos/--sin COE   the model's ROM files (cos1615b.coe, sin1615b.coe at N = 16)
#   --work DIR        build and run directory (kept: the Verilator build is
#                     reused, and the dump lands in DIR/dump.hex)
#   --core-width B    input width of the core (default: the set's part width)
#   --fault F         build the fault variant F of fft_r4dif (see its header)
#   --stall P         random gaps on s_valid and m_ready, P percent of cycles
#   --seed S          seed of the gap pattern
#   --timing          check the documented latency and frame period
#   --ranks           also dump the frame memory after each rank (DIR/rank<r>.hex)
#   --no-compare      simulate and dump only
#   --core FILES      the core's sources (default: rtl/*.sv), to swap in another core
#                     (a space-separated list)
# Exit status: 0 when every word matches; 1 on a mismatch or a failed run;
# 2 on a usage error.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

usage() { sed -n '2,/^set -e/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit "${1:-2}"; }
die() { echo "cosim: $*" >&2; exit 2; }

vectors="" cos="" sin="" work="" core_width="" fault=0 stall=0 seed=1 timing=0 ranks=0 compare=1
core_files=""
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
    --ranks) ranks=1; shift ;;
    --no-compare) compare=0; shift ;;
    --core) core_files=$2; shift 2 ;;
    -h|--help) usage 0 ;;
    *) die "unknown option $1 (see --help)" ;;
  esac
done
[ -n "$vectors" ] && [ -n "$cos" ] && [ -n "$sin" ] && [ -n "$work" ] || die "--vectors, --cos, --sin and --work are required (see --help)"
[ -f "$vectors/input.hex" ] || die "$vectors/input.hex: no such file"
[ "$compare" = 0 ] || [ -f "$vectors/output.hex" ] || die "$vectors/output.hex: no such file"
command -v verilator >/dev/null || die "verilator is not installed (Debian package verilator)"

# The set's N and input layout, from the header lines of input.hex.
header=$(grep -m 8 '^//' "$vectors/input.hex" || true)
points=$(sed -n 's|^// N = \([0-9]*\) samples a frame.*|\1|p' <<<"$header")
layout=$(sed -n 's|^// word: [0-9]* bits = {re\[\([0-9]*\):0\], im\[[0-9]*:0\]} (packing re-im).*|\1|p' <<<"$header")
[ -n "$points" ] || die "$vectors/input.hex: no '// N = ... samples a frame' header line"
[ -n "$layout" ] || die "$vectors/input.hex: not the re-im packing {re, im} that the bench reads"
in_bits=$((layout + 1))
core_width=${core_width:-$in_bits}

mkdir -p "$work"
work=$(cd "$work" && pwd)
python3 "$here/coe2mem.py" --depth "$points" "$cos" "$work/cos.mem"
python3 "$here/coe2mem.py" --depth "$points" "$sin" "$work/sin.mem"

if [ -z "$core_files" ]; then
  core_files="$here/radix4_core.sv $here/cmplx_mul_3.sv $here/phase_rom.sv $here/fft_r4dif.sv"
fi
obj="$work/obj-n$points-w$core_width-f$fault"
# The build is reused while its sources and parameters stay the same.
# shellcheck disable=SC2086
stamp=$( (echo "$points $core_width $fault $work"; cat $core_files "$here/tb/fft_r4dif_tb.sv" "$work"/*.mem) | cksum)
if [ -x "$obj/Vfft_r4dif_tb" ] && [ "$(cat "$obj.stamp" 2>/dev/null)" = "$stamp" ]; then
  :
# shellcheck disable=SC2086
elif ! verilator --binary --timing -j 8 -Wall -O3 --top-module fft_r4dif_tb --Mdir "$obj" \
    -GN="$points" -GIN_W="$core_width" -GFAULT="$fault" \
    -GCOS_MEM="\"$work/cos.mem\"" -GSIN_MEM="\"$work/sin.mem\"" \
    $core_files "$here/tb/fft_r4dif_tb.sv" >"$obj.log" 2>&1; then
  cat "$obj.log" >&2
  echo "cosim: the Verilator build failed (log: $obj.log)" >&2
  exit 1
else
  echo "$stamp" >"$obj.stamp"
fi

args=(+input="$vectors/input.hex" +dump="$work/dump.hex" +in_bits="$in_bits" +stall="$stall" +seed="$seed")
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
python3 "$here/compare_dump.py" --points "$points" "$vectors/output.hex" "$work/dump.hex"
