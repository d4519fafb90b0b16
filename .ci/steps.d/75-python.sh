#!/usr/bin/env bash
# Figures of the Python module, reported and not asserted: the per-frame cost
# of fftmodel.transform over a million frames beside the batch tool's frame
# loop over the same frames. Uses the build of .ci/test.
set -euo pipefail
cd "$(dirname "$0")/../.."
source .ci/needs.sh
python=$(sed -n 's/^FFT16_MODEL_PYTHON:INTERNAL=//p' build/CMakeCache.txt)
if needs_file python-figures "$python" "python3-numpy pybind11-dev python3-pybind11 python3-dev"; then
  cmake --build build -j"$(nproc)" --target fftmodel batch_loop >/dev/null
  echo "-- fftmodel.transform beside the batch tool's frame loop"
  PYTHONPATH=build/python "$python" bench/python_frames.py build/bench/batch_loop
fi
