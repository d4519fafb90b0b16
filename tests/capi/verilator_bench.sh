#!/usr/bin/env bash
# Builds the SystemVerilog bench with Verilator against the C interface, makes
# a set of vector files with fft16-vectors, and runs the bench over them.
#   verilator_bench.sh VECTORS_TOOL CAPI_LIBRARY CAPI_INCLUDE SV_DIR WORK_DIR [SANITIZER_FLAGS]
# Exit 77 (skipped) only when verilator is not installed.
set -euo pipefail
tool=$1 lib=$2 include=$3 sv=$4 work=$5 flags=${6:-}

if ! command -v verilator >/dev/null; then
  # CI installs it (.ci/packages.d/capi.txt): there a missing simulator fails.
  echo "verilator not installed"
  [ "${CI:-}" = true ] && exit 1
  exit 77
fi
here=$(cd "$(dirname "$0")" && pwd)

rm -rf "$work"
mkdir -p "$work/vectors"
# A fixed seed and every stimulus kind, the overflowing ones included.
# 17-bit input parts: the overflow frames hold samples beyond full scale.
"$tool" --stimulus mix --frames 24 --seed 1 --input-width 17 --quiet --out "$work/vectors"
wrapped=$(python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))["wraps"]["frames_wrapped"])' \
  "$work/vectors/summary.json")

extra=()
if [ -n "$flags" ]; then
  extra=(-CFLAGS "$flags" -LDFLAGS "$flags")
fi
verilator --binary -j 4 -Wall --top-module fft16_tb --Mdir "$work/obj" \
  -CFLAGS "-I$include" -LDFLAGS "-Wl,-rpath,$(dirname "$lib")" "${extra[@]}" \
  "$sv/fft16_pkg.sv" "$sv/fft16_tb.sv" "$here/dpi_signatures.cpp" "$lib" >"$work/verilator.log" 2>&1 ||
  { cat "$work/verilator.log"; exit 1; }

"$work/obj/Vfft16_tb" +input="$work/vectors/input.hex" +output="$work/vectors/output.hex" +input_bits=17 +wrapped="$wrapped"
