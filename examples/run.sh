#!/usr/bin/env bash
# Builds the programs and runs fft16 unattended on the shipped example: the
# dialogue's answers come from examples/answers.txt, and every file the run
# writes is left in examples/out/. It needs cmake, a C++ compiler and the
# libraries the programs link, and first installs those Debian packages that
# are missing (saying which), or names them and the command that installs them.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
bash "$root/.ci/install-deps" build
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
# The programs, the C library and the man pages: what cmake --install installs.
cmake --build "$root/build" --target programs -j"$(nproc)" >/dev/null
rm -rf "$here/out"
mkdir -p "$here/out"
cp "$here/two_tones.dat" "$here/out/"
cd "$here/out"
"$root/build/fft16" < "$here/answers.txt" | tee console.txt
echo
echo "fft16 wrote its files into $here/out:"
ls "$here/out"
