"""fftmodel: the bit-exact fixed-point radix-4 FFT datapath model, from Python.

The same core as the console program ``fft16``, the batch tool
``fft-vectors`` and the C library: every word is the one the hardware
datapath computes, with a single-precision float image beside it.

The pieces:

- :class:`Datapath`, a checked description of the datapath: N, the sample,
  phase-factor and register widths, the scaling of each rank, the rounding,
  the overflow, the product, the direction and the order of the bins, as
  keyword fields on any call or read from a configuration file
  (:meth:`Datapath.from_file`); and :class:`Plan`, a description built once;
- :func:`transform`: many frames at once, numpy arrays in and out, the frame
  loop in C++ with the interpreter's lock released;
- :func:`stimulus`: the batch tool's built-in stimuli;
  :func:`accuracy`, :func:`accuracy_summary`: its accuracy figures;
- :func:`write_set`, :func:`read_set`, :func:`compare`: vector sets, written
  by the batch tool's own run, read back, and an RTL result checked against
  one in a call (for cocotb: ``read_set("set").check(rtl_re, rtl_im)``);
- :mod:`fftmodel.sweep`: design-space sweeps (configurations x stimuli x
  frames) as tasks on Dask distributed.

Errors are exceptions of this module: DatapathError (a ValueError naming
the field), FrameError, StimulusError, SetError, WrapError, MismatchError.

>>> import fftmodel
>>> s = fftmodel.stimulus("mix", 12, seed=1)
>>> r = fftmodel.transform(s.samples)
>>> int(r.wrapped.sum())
3
"""

import sys as _sys

# The first python3 on PATH may be another interpreter than the one the
# module was built for (Debian's /usr/bin/python3, with its numpy): say so,
# not only which import failed.
try:
    import numpy as _numpy  # noqa: F401
except ImportError as _e:
    raise ImportError(
        "fftmodel needs numpy, which this interpreter (%s, Python %d.%d) cannot import (%s). Run fftmodel with "
        "the interpreter it was built for, on Debian /usr/bin/python3 with python3-numpy, or from a venv made by "
        "/usr/bin/python3 -m venv --system-site-packages" % ((_sys.executable,) + _sys.version_info[:2] + (_e,))
    ) from None
try:
    from ._core import __version__
except ImportError as _e:
    raise ImportError(
        "fftmodel's compiled part (fftmodel._core) cannot be loaded by this interpreter (%s, Python %d.%d): %s. "
        "Run the interpreter it was built for (CMake's message \"fftmodel: built for ...\"; on Debian "
        "/usr/bin/python3), or build it for this one (cmake -DFFT16_PYTHON=%s, or pip install . with it)"
        % ((_sys.executable,) + _sys.version_info[:2] + (_e, _sys.executable))
    ) from None
from ._errors import DatapathError, FrameError, MismatchError, SetError, StimulusError, WrapError
from .datapath import FIELD_NAMES, Datapath, Plan, plan_for, resolve
from .frames import (
    FRACTION_BITS,
    STIMULUS_KINDS,
    Accuracy,
    Figures,
    Frames,
    StimulusFrames,
    accuracy,
    accuracy_summary,
    stimulus,
    transform,
)
from .sets import (
    Comparison,
    Mismatch,
    VectorSet,
    compare,
    read_hex,
    read_set,
    write_frames,
    write_set,
)

__all__ = [
    "__version__",
    "Datapath", "Plan", "FIELD_NAMES", "plan_for", "resolve",
    "transform", "Frames", "FRACTION_BITS",
    "stimulus", "StimulusFrames", "STIMULUS_KINDS",
    "accuracy", "accuracy_summary", "Accuracy", "Figures",
    "write_set", "write_frames", "read_set", "read_hex", "VectorSet",
    "compare", "Comparison", "Mismatch",
    "DatapathError", "FrameError", "StimulusError", "SetError", "WrapError", "MismatchError",
]
