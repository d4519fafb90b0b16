#!/usr/bin/env bash
# The quick start: builds the programs, then shows the kit on shipped
# examples and says where each result is:
#   1. fft16, the 16-point console program, on a frame of two tones (the
#      dialogue's answers from examples/answers.txt), in examples/out/fft16/;
#   2. a small vector set of a datapath other than the default (64 points,
#      18-bit samples, convergent rounding, saturation) with its report page,
#      in examples/out/set/.
# It needs cmake, a C++ compiler and the libraries the programs link, and
# first installs those Debian packages that are missing (saying which), or
# names them and the command that installs them.
#
# FFT16_BUILD=DIR takes the programs of a build that is already there (the
# test of this script) instead of building; FFT16_EXAMPLE_OUT=DIR writes the
# results there instead of examples/out.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
out=${FFT16_EXAMPLE_OUT:-$here/out}
if [ -n "${FFT16_BUILD:-}" ]; then
  bin=$FFT16_BUILD/bin
else
  bash "$root/.ci/install-deps" build
  echo "== building the programs into $root/build (a few minutes the first time)"
  cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  # The programs, the C library, the Python module and the man pages: what
  # cmake --install installs. Make's "[ 42%] Building ..." lines are the
  # progress; warnings and errors come on standard error as they are.
  cmake --build "$root/build" --target programs -j"$(nproc)" | { grep --line-buffered '^\[ *[0-9]*%\]' || true; }
  bin=$root/build/bin
fi

rm -rf "$out"
mkdir -p "$out/fft16"
echo
echo "== 1. fft16 on examples/two_tones.dat, the answers of examples/answers.txt"
cp "$here/two_tones.dat" "$out/fft16/"
(cd "$out/fft16" && "$bin/fft16" <"$here/answers.txt" | tee console.txt)

echo
echo "== 2. a vector set of a 64-point datapath: 18-bit samples, convergent rounding, saturation"
cat >"$out/datapath.toml" <<'EOF'
[datapath]
points = 64
input_bits = 18
rounding = "convergent"
overflow = "saturate"
EOF
(cd "$out" && "$bin/fft-vectors" --config datapath.toml --stimulus mix --frames 200 --out set \
  --report set/report.html)

echo
echo "fft16's files, its console in console.txt:  $out/fft16"
echo "the vector set (input.hex, output.hex, ...):  $out/set"
echo "its report page:                             $out/set/report.html"
echo "its datapath:                                $out/datapath.toml"
