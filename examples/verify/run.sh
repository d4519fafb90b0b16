#!/usr/bin/env bash
# The verification path of docs/compare.md, end to end: make a vector set, load it
# with its header in a testbench (examples/verify/set_tb.sv around the
# reference core), run it under Verilator, compare the dumps with fft-compare.
#
#   examples/verify/run.sh [--points N] [--frames K] [--fault F] [--work DIR]
#
# --fault F builds a fault variant of the reference core (see rtl/fft_r4dif.sv)
# to see what a report of a wrong core looks like. The work directory
# (default examples/verify/out) keeps the set (set/), the build and the dumps
# (sim/). The exit status is fft-compare's: 0 every word matches, 1 a
# difference. FFT_VECTORS and FFT_COMPARE name the programs (default: the
# build's, built first).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
points=64 frames=100 fault=0 work=$here/out
while [ $# -gt 0 ]; do
  case $1 in
    --points) points=$2; shift 2 ;;
    --frames) frames=$2; shift 2 ;;
    --fault) fault=$2; shift 2 ;;
    --work) work=$2; shift 2 ;;
    -h|--help) sed -n '2,/^set -e/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    *) echo "run.sh: unknown option $1 (see --help)" >&2; exit 2 ;;
  esac
done
if [ -z "${FFT_VECTORS:-}" ] || [ -z "${FFT_COMPARE:-}" ]; then
  cmake -S "$root" -B "$root/build" >/dev/null
  cmake --build "$root/build" --target fft-vectors fft-compare -j"$(nproc)" >/dev/null
fi
vectors=${FFT_VECTORS:-$root/build/apps/fft-vectors/fft-vectors}
compare=${FFT_COMPARE:-$root/build/apps/fft-compare/fft-compare}
rtl=$root/rtl
mkdir -p "$work"
cd "$work"
rm -rf set sim

# 1. The set: frames of every stimulus kind, the words after every rank.
"$vectors" --points "$points" --stimulus mix --frames "$frames" --input-width 17 --ranks --formats hex --quiet \
  --out set
# 2. The testbench: N, the widths and the file names come from set/vectors.svh;
#    the ROM files of the set in $readmemh form, read where the bench runs.
mkdir sim
python3 "$rtl/coe2mem.py" --depth "$points" "set/cos${points}15b.coe" sim/cos.mem
python3 "$rtl/coe2mem.py" --depth "$points" "set/sin${points}15b.coe" sim/sin.mem
verilator --binary --timing -Wall --top-module set_tb -Iset -GFAULT="$fault" --Mdir sim/obj \
  "$rtl/radix4_core.sv" "$rtl/cmplx_mul_3.sv" "$rtl/phase_rom.sv" "$rtl/fft_r4dif.sv" "$here/set_tb.sv" \
  >sim/build.log 2>&1 || { cat sim/build.log >&2; exit 2; }
(cd sim && ./obj/Vset_tb +set=../set >sim.log)
# 3. The dumps against the set.
"$compare" set sim/dump.hex --ranks sim/rank
