#!/usr/bin/env bash
# Renders docs/report.png: the report page of the example run of docs/accuracy.md with
# the amplitude sweep, as headless Chromium shows it in a window 1280 pixels
# wide. Uses the build of .ci/test (build/); needs Debian's chromium.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
cmake --build build -j4 --target fft-vectors >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
# by name through PATH, so that the page shows the command as a user types it
PATH="$root/build/apps/fft-vectors:$PATH" \
  fft-vectors --stimulus mix --frames 10000 --seed 1 --out out --report report.html --sweep --quiet
browser=(chromium --headless --disable-gpu --no-first-run --disable-background-networking
         --disable-component-update --disable-sync --user-data-dir="$work/profile")
[ "$(id -u)" -ne 0 ] || browser+=(--no-sandbox)
# the height of the page, then a window that tall
sed 's|</body>|<script>document.body.dataset.height = document.documentElement.scrollHeight;</script></body>|' \
  report.html > measure.html
height=$("${browser[@]}" --window-size=1280,1000 --dump-dom "file://$work/measure.html" 2>/dev/null | sed -n 's/.*data-height="\([0-9]*\)".*/\1/p')
"${browser[@]}" --window-size=1280,"$height" --screenshot="$root/docs/report.png" "file://$work/report.html" 2>/dev/null
echo "docs/report.png: 1280 x $height"
