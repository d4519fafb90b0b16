#!/usr/bin/env bash
# The README's first command, as a newcomer runs it: ./examples/run.sh in
# the clone, with its own package check and build (of the build .ci/test
# left, so it takes seconds) and the examples in examples/out/.
# (tests/docs/quick_start.sh checks what it writes, on every ctest run.)
set -euo pipefail
cd "$(dirname "$0")/../.."
start=$SECONDS
./examples/run.sh
echo "-- quick start: $((SECONDS - start)) s"
