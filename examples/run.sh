#!/usr/bin/env bash
# Builds fft16 and runs it unattended on the shipped example: the dialogue's
# answers come from examples/answers.txt, and every file the run writes is left
# in examples/out/.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
bash "$root/.ci/install-deps"  # the build's Debian packages; nothing to do when they are there
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/build" --target fft16 -j"$(nproc)" >/dev/null
rm -rf "$here/out"
mkdir -p "$here/out"
cp "$here/two_tones.dat" "$here/out/"
cd "$here/out"
"$root/build/fft16" < "$here/answers.txt" | tee console.txt
echo
echo "fft16 wrote its files into $here/out:"
ls "$here/out"
