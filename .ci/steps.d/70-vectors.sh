#!/usr/bin/env bash
# Figures of fft-vectors, reported and not asserted: the datapath benchmark
# beside the reference FFT plan, and a streaming batch of 1,000,000 random
# frames with its time and peak memory, in the default formats, as raw
# binary words, with the accuracy figures, and every file with them. Uses the
# build of .ci/test.
set -euo pipefail
cd "$(dirname "$0")/../.."
source .ci/needs.sh
# The benchmark is built only where Google Benchmark was found.
benchmark_built() {
  cmake --build build --target help | grep datapath_bench >/dev/null ||
    skip_part batch-figures "Google Benchmark" libbenchmark-dev
}

if needs batch-figures /usr/bin/time:time && benchmark_built; then
  cmake --build build -j"$(nproc)" --target fft-vectors datapath_bench >/dev/null
  echo "-- datapath benchmark"
  build/bench/datapath_bench --benchmark_min_time=0.5
  echo "-- 1,000,000 random frames"
  out=$(mktemp -d)
  trap 'rm -rf "$out"' EXIT
  /usr/bin/time -v build/apps/fft-vectors/fft-vectors --stimulus random --frames 1000000 --out "$out" --quiet --no-accuracy \
    2> "$out.time"
  grep -E 'Elapsed|Maximum resident' "$out.time"
  ls -l "$out"
  echo "-- the same, only the raw binary words (--formats bin)"
  /usr/bin/time -v build/apps/fft-vectors/fft-vectors --stimulus random --frames 1000000 --out "$out" --quiet --no-accuracy \
    --formats bin 2> "$out.time"
  grep -E 'Elapsed|Maximum resident' "$out.time"
  ls -l "$out"
  echo "-- the same with the accuracy figures and their report page (--formats hex): memory as without them"
  /usr/bin/time -v build/apps/fft-vectors/fft-vectors --stimulus random --frames 1000000 --out "$out" --quiet \
    --formats hex --report "$out.html" 2> "$out.time"
  grep -E 'Elapsed|Maximum resident' "$out.time"
  rm -f "$out.time" "$out.html"
  ls -l "$out"
  echo "-- every file (hex, csv, jsonl, bin) with the accuracy figures, every core"
  /usr/bin/time -v build/apps/fft-vectors/fft-vectors --stimulus random --frames 1000000 --out "$out" --quiet \
    --formats hex,csv,jsonl,bin 2> "$out.time"
  grep -E 'Elapsed|Maximum resident' "$out.time"
  rm -f "$out.time"
  ls -l "$out"
fi
