#!/usr/bin/env bash
# Fuzzing and memory checks of fft16:
#  1. each libFuzzer target (clang, AddressSanitizer, UndefinedBehaviorSanitizer)
#     runs for a bounded time from the seed corpus in fuzz/corpus; any finding
#     fails the step and leaves its reproducer in build-fuzz/findings/;
#  2. valgrind on traced full runs (no leaks, no errors) and on three refused
#     runs (no errors).
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
fuzz_seconds=${FUZZ_SECONDS:-60}
# Each part needs its tool; a missing one skips that part by name (fails in CI).
source .ci/needs.sh

# libFuzzer comes with the runtime of the installed clang, a package of its own.
fuzzer_runtime() {
  find "$(clang -print-resource-dir)" -name 'libclang_rt.fuzzer*.a' -print -quit 2>/dev/null
}

if needs fuzzing clang:clang &&
  needs_file fuzzing "$(fuzzer_runtime)" "libclang-rt-$(clang -dumpversion | cut -d. -f1)-dev"; then
  echo "-- fuzz targets (${fuzz_seconds} s each)"
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -DFFT16_TESTS=OFF -DFFT16_BENCH=OFF \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build build-fuzz -j"$(nproc)" --target number_reader_fuzz whole_run_fuzz datapath_toml_fuzz set_reader_fuzz
  mkdir -p build-fuzz/findings
  for target in number_reader_fuzz whole_run_fuzz datapath_toml_fuzz set_reader_fuzz; do
    name=${target%_fuzz}
    # New inputs go to a scratch corpus; the seeds in the repository stay as they are.
    scratch=build-fuzz/corpus/$name
    rm -rf "$scratch" && mkdir -p "$scratch"
    echo "-- $target"
    # Room for a whole input file with a token at the reader's length limit.
    if ! build-fuzz/fuzz/$target -max_total_time="$fuzz_seconds" -timeout=10 -rss_limit_mb=2048 -max_len=4608 \
        -print_final_stats=1 -artifact_prefix="build-fuzz/findings/$name-" \
        "$scratch" "fuzz/corpus/$name" 2>"build-fuzz/$name.log"; then
      tail -n 60 "build-fuzz/$name.log"
      echo "$target: finding(s) in build-fuzz/findings/" >&2
      exit 1
    fi
    grep -E 'DONE|stat::number_of_executed_units' "build-fuzz/$name.log" || true
  done
fi

if needs valgrind valgrind:valgrind; then
  echo "-- valgrind"
  # The binary of the plain build (FFT16_BINARY names another one).
  fft16=${FFT16_BINARY:-$root/build/fft16}
  if [ ! -x "$fft16" ]; then
    cmake -S . -B build >/dev/null && cmake --build build -j"$(nproc)" --target fft16
  fi
  fixtures=$root/tests/fixtures
  run_dir=$(mktemp -d)
  trap 'rm -rf "$run_dir"' EXIT
  cd "$run_dir"
  memcheck=(valgrind -q --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite,indirect)

  # A traced run of the first butterfly: every path of the trace, every file.
  cp "$fixtures/impulse_trace/input.dat" in.dat
  printf '1\n0\n1\nin.dat\nout.dat\n' | "${memcheck[@]}" "$fft16" >console.txt
  cmp console.txt "$fixtures/impulse_trace/console.txt"
  cmp out.dat "$fixtures/impulse_trace/spectrum.dat"
  # All butterflies traced.
  printf '1\n0\n8\nin.dat\nout.dat\n' | "${memcheck[@]}" "$fft16" >/dev/null
  cmp out.dat "$fixtures/impulse_trace/spectrum.dat"

  # Refused runs end through the fatal exit: no memory errors there either. The
  # blocks still held at that exit go with the process; they are not counted.
  refused() {
    local status=0
    valgrind -q --error-exitcode=99 --leak-check=no "$fft16" >/dev/null 2>memcheck.log || status=$?
    [ "$status" -eq 255 ] || { cat memcheck.log >&2; echo "valgrind: refused run ended with $status" >&2; exit 1; }
  }
  printf '1\nx\n' | refused
  printf '0.5 nan\n' >bad.dat
  printf '0 bad.dat out.dat\n' | refused
  # A name that leads to the input file.
  ln -s in.dat link.dat
  printf '0 in.dat link.dat\n' | refused
  echo "valgrind: clean"
fi
