#!/usr/bin/env bash
# Renders docs/search.png: the plot of the design-space search of docs/design-search.md, as
# headless Chromium shows the SVG. Uses the build of .ci/test (build/); needs
# Debian's chromium.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
cmake --build build -j4 --target fft-search >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
build/apps/fft-search/fft-search --points 1024 --stimulus random --amplitude 0.5 --frames 100 --target 80 \
  --widths 10-24 --plot "$work/search.svg" --quiet >/dev/null
browser=(chromium --headless --disable-gpu --no-first-run --disable-background-networking
         --disable-component-update --disable-sync --user-data-dir="$work/profile")
[ "$(id -u)" -ne 0 ] || browser+=(--no-sandbox)
size=$(sed -n 's/.*<svg[^>]* width="\([0-9]*\)" height="\([0-9]*\)".*/\1,\2/p' "$work/search.svg" | head -1)
"${browser[@]}" --window-size="$size" --screenshot="$root/docs/search.png" "file://$work/search.svg" 2>/dev/null
echo "docs/search.png: $size"
