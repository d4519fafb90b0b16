"""Many frames at once: the transform, the stimuli and the accuracy figures.

The frame loop runs in C++ with the interpreter's lock released, through the
core's many-frames entry point, the frame runner of every front end.
"""

from __future__ import annotations

import dataclasses
import functools
import json
from typing import Any, List, Optional, Sequence, Tuple

import numpy as np

from . import _core
from ._errors import FrameError
from .datapath import Datapath, DatapathLike, Plan, plan_for

FRACTION_BITS: int = _core.input_fraction_bits
"""Fraction bits of the default datapath's input and spectrum words (Q1.15,
Q2.15); a plan's own are ``Plan.fraction_bits``."""


@dataclasses.dataclass(frozen=True, eq=False)
class Frames:
    """The result of a transform: for F frames of N samples,

    - ``re``, ``im``: int32 (F, N), the spectrum's words; by default the
      DFT / N, bins in natural order, Q2.15 held in the 17 bits of the
      adders; for another datapath in its words (int64 when its registers
      are wider than 32 bits), scaling and order;
    - ``image``: complex64 (F, N), the single-precision float image carried
      beside every fixed-point value (in units of full scale, not LSBs);
    - ``input_re``, ``input_im``: (F, N), the quantised input words;
      ``input_image``: complex64, the input as the datapath took it (both
      made from the frames as given when first read);
    - ``adder_wraps``, ``multiplier_wraps``: uint32 (F,), register results
      of the frame that their width changed (wrapped, or saturated);
    - ``exponent``: int32 (F,), each frame's total shift (the words / 2^F
      times 2^exponent are the DFT), ``shifts``: int8 (F, ranks), each
      rank's; they differ from frame to frame under block floating point;
    - ``butterfly_adder_wraps``, ``butterfly_multiplier_wraps``: uint32
      (F, butterflies), the same per butterfly in schedule order (butterfly
      b is in rank b // (N / 4)), with ``butterfly_wraps=True``, else None.
    """

    datapath: Datapath
    re: np.ndarray
    im: np.ndarray
    image: np.ndarray
    adder_wraps: np.ndarray
    multiplier_wraps: np.ndarray
    exponent: np.ndarray
    shifts: np.ndarray
    butterfly_adder_wraps: Optional[np.ndarray] = None
    butterfly_multiplier_wraps: Optional[np.ndarray] = None
    # The frames as given: words, or float32 values, (re, im).
    given: Optional[Tuple[np.ndarray, np.ndarray, bool]] = dataclasses.field(default=None, repr=False)

    # The inputs are made from the frames as given when first asked for, so
    # that a transform writes only its results.
    def _given(self) -> Tuple[np.ndarray, np.ndarray, bool]:
        if self.given is None:
            raise FrameError("these frames were made without their inputs")
        return self.given

    @functools.cached_property
    def _input_words(self) -> Tuple[np.ndarray, np.ndarray]:
        re, im, words = self._given()
        return (re, im) if words else _core.quantise(self.plan._plan, re, im)

    @property
    def input_re(self) -> np.ndarray:
        return self._input_words[0]

    @property
    def input_im(self) -> np.ndarray:
        return self._input_words[1]

    @property
    def plan(self) -> Plan:
        """The plan of the frames' datapath."""
        return plan_for(self.datapath)

    @functools.cached_property
    def input_image(self) -> np.ndarray:
        re, im, words = self._given()
        z = np.empty(re.shape, np.complex64)
        if words:
            # A word's float image is the word / 2^F, rounded once, as the model's.
            scale = 2.0 ** -self.plan.fraction_bits
            z.real = (re * scale).astype(np.float32)
            z.imag = (im * scale).astype(np.float32)
        else:
            z.real, z.imag = re, im
        return z

    @property
    def frames(self) -> int:
        return int(self.re.shape[0])

    @property
    def points(self) -> int:
        return int(self.re.shape[1])

    @property
    def wrapped(self) -> np.ndarray:
        """bool (F,): a register of the frame wrapped; the frame left the linear range."""
        return (self.adder_wraps != 0) | (self.multiplier_wraps != 0)

    @property
    def spectrum(self) -> np.ndarray:
        """complex128 (F, N): the words as values, (re + j im) / 2^F (F 15 by default)."""
        return (self.re + 1j * self.im) / 2.0 ** self.plan.fraction_bits

    def accuracy(self) -> "Accuracy":
        """The accuracy figures of every frame; see :func:`accuracy`."""
        return accuracy(self)

    def __repr__(self) -> str:
        return "<Frames: %d frames of %d points, %d wrapped>" % (self.frames, self.points, int(self.wrapped.sum()))


def _parts(samples: Any, im: Any, points: int, word_bits: int = 32) -> Tuple[np.ndarray, np.ndarray, bool]:
    """(re, im, words) as C-contiguous 2-D arrays of words (int32, or int64
    for a plan of 64-bit words) or float32."""
    z = np.asarray(samples)
    if im is None:
        if np.iscomplexobj(z):
            if not np.issubdtype(z.dtype, np.complexfloating):
                raise FrameError("complex samples must be of a floating complex type")
            re, im = z.real, z.imag
        else:
            re, im = z, np.zeros_like(z)
    else:
        re, im = z, np.asarray(im)
        if np.iscomplexobj(re) or np.iscomplexobj(im):
            raise FrameError("with two arrays, real and imaginary parts, neither may be complex")
    if re.shape != im.shape:
        raise FrameError("the real parts are of shape %s, the imaginary parts of %s" % (re.shape, im.shape))
    if re.ndim == 1:
        re, im = re[np.newaxis, :], im[np.newaxis, :]
    if re.ndim != 2 or re.shape[1] != points:
        raise FrameError("frames must be of shape (frames, %d) or (%d,) for this plan; got %s" % (points, points, z.shape))
    kinds = {np.dtype(re.dtype).kind, np.dtype(im.dtype).kind}
    if kinds <= {"i", "u"}:
        word: Any = np.int64 if word_bits == 64 else np.int32
        low, high = -(1 << (word_bits - 1)), (1 << (word_bits - 1)) - 1
        for name, part in (("real", re), ("imaginary", im)):
            # Compared as Python integers: numpy compares uint64 with int64 in floating point.
            if part.size and (int(part.min()) < low or int(part.max()) > high):
                bad = np.argwhere((part < low) | (part > high))[0]
                raise FrameError(
                    "frame %d, sample %d, %s part: the word %d is beyond the %d-bit register"
                    % (bad[0], bad[1], name, part[tuple(bad)], word_bits)
                )
        return np.ascontiguousarray(re, word), np.ascontiguousarray(im, word), True
    if kinds <= {"f", "i", "u"} and "f" in kinds:
        return np.ascontiguousarray(re, np.float32), np.ascontiguousarray(im, np.float32), False
    raise FrameError("samples must be integer words or floating-point values, not %s" % sorted(kinds))


def _complex_frames(samples: Any, im: Any, points: int) -> Optional[np.ndarray]:
    """Complex floating frames of the plan's N as one C-contiguous complex64
    (frames, N) array, read by the model where they are; None for any other
    form of frames."""
    if im is not None or not isinstance(samples, np.ndarray) or samples.dtype.kind != "c":
        return None
    z = samples[np.newaxis, :] if samples.ndim == 1 else samples
    if z.ndim != 2 or z.shape[1] != points:
        return None
    return np.ascontiguousarray(z, np.complex64)


def run_plan(plan: Plan, samples: Any, im: Any, butterfly_wraps: bool) -> Frames:
    z = _complex_frames(samples, im, plan.points)
    if z is not None:
        out = _core.transform_complex(plan._plan, z, bool(butterfly_wraps))
        return Frames(datapath=plan.datapath, given=(z.real, z.imag, False), **out)
    re, imag, words = _parts(samples, im, plan.points, plan.word_bits)
    if words:
        out = _core.transform_words(plan._plan, re, imag, bool(butterfly_wraps))
    else:
        out = _core.transform_floats(plan._plan, re, imag, bool(butterfly_wraps))
    return Frames(datapath=plan.datapath, given=(re, imag, words), **out)


def transform(
    samples: Any,
    im: Any = None,
    *,
    datapath: DatapathLike = None,
    butterfly_wraps: bool = False,
    **fields: Any,
) -> Frames:
    """Many frames through the bit-exact datapath in one call.

    ``samples``: an array of shape (frames, N), or (N,) for one frame, of

    - integer words: Q1.F input words, F = input_bits - 1 (Q1.15 by
      default; ``im`` the imaginary parts, or none: zero), the float image
      of a word being word / 2^F; int64 for a datapath whose registers are
      wider than 32 bits (``Plan.word_bits``); or
    - floats, complex or with ``im`` beside them: values in units of full
      scale that the model quantises as the batch tool does (rounded to
      single precision first; +1.0 is held as 2^F - 1). A value that is not
      finite, of magnitude 65536 or more, or (in 32-bit words) beyond them
      in Q1.F, raises FrameError.

    The datapath is ``datapath`` (a Datapath or a mapping of its fields) with
    the keyword ``fields`` over it (``points=64, rounding="convergent"``);
    the default is the 16-point datapath of the console program. Its plan is
    built once and kept. Returns :class:`Frames`; the results are those of
    the batch tool on the same frames and datapath, frame for frame.

    >>> import numpy as np, fftmodel
    >>> r = fftmodel.transform(np.full((2, 16), 0.5))
    >>> int(r.re[0, 0]), int(r.re[0, 1])
    (16384, 0)
    """
    return run_plan(plan_for(datapath, **fields), samples, im, butterfly_wraps)


STIMULUS_KINDS: List[str] = list(_core.stimulus_names())
"""The batch tool's stimulus kinds; ``mix`` takes the first six in turn."""


@dataclasses.dataclass(frozen=True, eq=False)
class StimulusFrames:
    """Frames of a built-in stimulus: ``samples`` complex64 (frames, N), the
    values in units of full scale exactly as the batch tool makes them, and
    ``kinds``, the kind of each frame (for ``mix``, the kinds in turn)."""

    kind: str
    seed: int
    amplitude: float
    samples: np.ndarray
    kinds: np.ndarray

    @property
    def frames(self) -> int:
        return int(self.samples.shape[0])


def stimulus(kind: str = "random", frames: int = 16, *, seed: int = 1, amplitude: float = 1.0,
             first: int = 0, points: int = 16) -> StimulusFrames:
    """The frames ``first`` .. ``first + frames - 1`` of ``points`` samples of
    the batch tool's stimulus ``kind`` (one of STIMULUS_KINDS) from ``seed``
    at ``amplitude`` (0 to 16): the frames of ``fft-vectors --points N
    --stimulus KIND --seed S --amplitude A``. Every frame is a function of
    the kind, seed, amplitude, N and its index alone."""
    if frames < 0 or first < 0:
        raise FrameError("frames and first must not be negative")
    re, im, kinds = _core.stimulus(kind, int(frames), int(seed), float(amplitude), int(first), int(points))
    samples = np.empty(re.shape, np.complex64)
    samples.real = re
    samples.imag = im
    names = np.array(STIMULUS_KINDS, dtype=object)[kinds] if len(kinds) else np.array([], dtype=object)
    return StimulusFrames(kind, int(seed), float(amplitude), samples, names)


@dataclasses.dataclass(frozen=True, eq=False)
class Figures:
    """One image's figures, float64 (frames,) each: ``sqnr_db`` (inf where
    there is no error), ``max_error_lsb``, ``bias_re_lsb``, ``bias_im_lsb``
    (mean error of the parts over the bins), ``gain`` (NaN for an all-zero
    frame). Errors are in output LSBs (2^-F, 2^-15 by default)."""

    sqnr_db: np.ndarray
    max_error_lsb: np.ndarray
    bias_re_lsb: np.ndarray
    bias_im_lsb: np.ndarray
    gain: np.ndarray


@dataclasses.dataclass(frozen=True, eq=False)
class Accuracy:
    """The batch tool's accuracy figures of every frame against the exact
    DFT of its quantised input: ``fixed`` (the words), ``float`` (the float
    image), ``ideal`` (the exact result rounded once), and the per-bin errors
    ``fixed_error``, ``float_error`` complex128 (frames, N) in LSBs."""

    fixed: Figures
    float: Figures
    ideal: Figures
    fixed_error: np.ndarray
    float_error: np.ndarray


def _analysis_arrays(
    frames: Frames,
) -> Tuple[np.ndarray, np.ndarray, np.ndarray, np.ndarray, np.ndarray, np.ndarray, np.ndarray]:
    return (
        np.ascontiguousarray(frames.input_re, np.int32),
        np.ascontiguousarray(frames.input_im, np.int32),
        np.ascontiguousarray(frames.re, np.int32),
        np.ascontiguousarray(frames.im, np.int32),
        np.ascontiguousarray(frames.image, np.complex64),
        np.ascontiguousarray(frames.wrapped, bool),
        np.ascontiguousarray(frames.exponent, np.int32),
    )


def accuracy(frames: Frames) -> Accuracy:
    """The accuracy figures of each frame of a transform, as the batch tool
    writes them into frames.jsonl."""
    d = _core.accuracy(frames.plan._plan, *_analysis_arrays(frames))
    return Accuracy(
        fixed=Figures(**d["fixed"]),
        float=Figures(**d["float"]),
        ideal=Figures(**d["ideal"]),
        fixed_error=d["fixed_error"],
        float_error=d["float_error"],
    )


def accuracy_summary(frames: Frames, kinds: Optional[Sequence[str]] = None) -> dict:
    """The figures of the whole batch as the ``accuracy`` object of the batch
    tool's summary.json: per kind and for ``all``, min / median / mean of
    each figure over the frames that did not wrap, the per-bin errors and
    the worst frame. ``kinds``: each frame's kind (a stimulus's ``kinds``),
    or all ``"file"`` as for frames from a file."""
    names = ["file"] * frames.frames if kinds is None else [str(k) for k in kinds]
    return json.loads(_core.accuracy_summary(frames.plan._plan, *_analysis_arrays(frames), names))
