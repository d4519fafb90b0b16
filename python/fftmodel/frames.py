"""Many frames at once: the transform, the stimuli and the accuracy figures.

The frame loop runs in C++ with the interpreter's lock released, through the
core's many-frames entry point, the frame runner of every front end.
"""

from __future__ import annotations

import dataclasses
import functools
import json
import re as _re
from typing import Any, Dict, List, Mapping, Optional, Sequence, Tuple

import numpy as np

from . import _core
from ._errors import DatapathError, FrameError, StimulusError, real_number, shown, whole_number
from .datapath import Datapath, DatapathLike, Plan, plan_for

FRACTION_BITS: int = _core.input_fraction_bits
"""Fraction bits of the default datapath's input and spectrum words (Q1.15,
Q2.15); a plan's own are ``Plan.fraction_bits``."""


@dataclasses.dataclass(frozen=True, eq=False)
class Frames:
    """The result of a transform, in the shape of the samples given (as
    numpy.fft.fft gives it): the N samples of each frame along ``axis`` (the
    last by default), every other axis a batch of frames. For frames given
    as (F, N):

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

    For samples of shape (A, B, N) the arrays of words are (A, B, N) and
    those of a frame (A, B) (``shifts`` (A, B, ranks)); for one frame (N,)
    they are (N,) and 0-dimensional.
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
    # The frames as given, one a row: words, or float32 values, (re, im).
    given: Optional[Tuple[np.ndarray, np.ndarray, bool]] = dataclasses.field(default=None, repr=False)
    axis: int = -1
    """The axis of the words that holds a frame's samples and bins."""

    # The inputs are made from the frames as given when first asked for, so
    # that a transform writes only its results.
    def _given(self) -> Tuple[np.ndarray, np.ndarray, bool]:
        if self.given is None:
            raise FrameError("these frames were made without their inputs")
        return self.given

    def _rows(self, words: np.ndarray) -> np.ndarray:
        """Words of the frames' shape as one frame a row, (frames, N)."""
        if words.ndim == 2 and self.axis == 1:
            return words
        return np.moveaxis(words, self.axis, -1).reshape(-1, self.points)

    def _shaped(self, rows: np.ndarray) -> np.ndarray:
        """One frame a row, (frames, N), in the frames' shape."""
        if self.re.ndim == 2 and self.axis == 1:
            return rows
        return np.moveaxis(rows.reshape(self.adder_wraps.shape + rows.shape[1:]), -1, self.axis)

    @functools.cached_property
    def _input_words(self) -> Tuple[np.ndarray, np.ndarray]:
        re, im, words = self._given()
        re, im = (re, im) if words else _core.quantise(self.plan._plan, re, im)
        return self._shaped(re), self._shaped(im)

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
        return self._shaped(z)

    @property
    def frames(self) -> int:
        """The number of frames, over every axis of the batch."""
        return int(self.adder_wraps.size)

    @property
    def points(self) -> int:
        """N, the samples (and bins) of a frame."""
        return int(self.re.shape[self.axis])

    @property
    def wrapped(self) -> np.ndarray:
        """bool, one a frame: a register of the frame wrapped; the frame left the linear range."""
        return (self.adder_wraps != 0) | (self.multiplier_wraps != 0)

    @property
    def spectrum(self) -> np.ndarray:
        """complex128, the shape of the words: the words as values, (re + j im) / 2^F (F 15 by default)."""
        return (self.re + 1j * self.im) / 2.0 ** self.plan.fraction_bits

    def accuracy(self) -> "Accuracy":
        """The accuracy figures of every frame; see :func:`accuracy`."""
        return accuracy(self)

    def __repr__(self) -> str:
        return "<Frames: %d frames of %d points, %d wrapped>" % (self.frames, self.points, int(self.wrapped.sum()))


# numpy.fft's arguments that a datapath answers otherwise: refused with the
# field that decides them, not as fields that do not exist.
NUMPY_FIELDS: Dict[str, Tuple[str, str]] = {
    "norm": ("scaling", "the scale of the result is the datapath's, set by its field scaling (\"halve\", the "
                        "default, gives the DFT / N; \"unscaled\" the DFT; a schedule of shifts a rank; "
                        "\"block-float\" with each frame's exponent)"),
    "n": ("points", "frames are not padded or cut: each has N samples, N being the field points (4^k from 16 to "
                    "4096), by default the length of the frames' axis"),
    "s": ("points", "the transform is one-dimensional, of N samples (the field points) along one axis: give axis= "
                    "(the last by default)"),
    "axes": ("points", "the transform is one-dimensional, of N samples (the field points) along one axis: give "
                       "axis= (the last by default)"),
}
NUMPY_OPTIONS: Dict[str, str] = {
    "out": "the results are new arrays of the datapath's words",
    "overwrite_x": "the samples given are never written",
    "workers": "a call runs its frames in C++ with the interpreter's lock released; threads may call at once",
    "plan": "give the datapath as datapath= (a Datapath or a mapping of its fields), or call Plan.transform",
}


def _refuse_numpy_arguments(fields: Dict[str, Any]) -> None:
    for name in fields:
        if name in NUMPY_FIELDS:
            field, why = NUMPY_FIELDS[name]
            raise DatapathError("%s: numpy.fft's %s= is not taken here: %s" % (name, name, why), field)
        if name in NUMPY_OPTIONS:
            raise TypeError("transform() takes no %s= (numpy.fft's): %s" % (name, NUMPY_OPTIONS[name]))


def _where(batch: Tuple[int, ...], frame: int) -> str:
    """A frame by its place in the batch: "frame 3", "frame (1, 2)", or
    nothing for one frame given alone."""
    if len(batch) == 1:
        return "frame %d" % frame
    if not batch:
        return ""
    return "frame (%s)" % ", ".join(str(int(i)) for i in np.unravel_index(frame, batch))


_FRAME_PLACE = _re.compile(r"^frame (\d+), ")


def _placed(error: FrameError, batch: Tuple[int, ...]) -> FrameError:
    """The error with its frame named by its place in the batch."""
    m = _FRAME_PLACE.match(str(error))
    if m is None or len(batch) == 1:
        return error
    where = _where(batch, int(m.group(1)))
    return FrameError((where + ", " if where else "") + str(error)[m.end():])


def _rows(part: np.ndarray, axis: int, points: int, shape: Tuple[int, ...]) -> Tuple[np.ndarray, Tuple[int, ...]]:
    """The frames as one a row, (frames, N), and the shape of the batch."""
    if part.ndim == 0:
        raise FrameError("samples must be frames of %d samples, not a single number" % points)
    if not -part.ndim <= axis < part.ndim:
        raise FrameError("axis %d is beyond the samples' %d axes (shape %s)" % (axis, part.ndim, shape))
    if part.shape[axis] != points:
        raise FrameError("frames must have %d samples along axis %d for this plan; the samples' shape is %s"
                         % (points, axis, shape))
    if part.ndim == 2 and axis in (1, -1):
        return part, part.shape[:1]  # frames as rows already: the common case, at no cost
    moved = np.moveaxis(part, axis, -1)
    return moved.reshape(-1, points), moved.shape[:-1]


def _parts(samples: Any, im: Any, points: int, word_bits: int = 32,
           axis: int = -1) -> Tuple[np.ndarray, np.ndarray, bool, Tuple[int, ...]]:
    """(re, im, words, batch): the frames as C-contiguous (frames, N) arrays
    of words (int32, or int64 for a plan of 64-bit words) or float32, and
    the shape of the batch."""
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
    re, batch = _rows(re, axis, points, z.shape)
    im, _ = _rows(im, axis, points, z.shape)
    kinds = {np.dtype(re.dtype).kind, np.dtype(im.dtype).kind}
    if kinds <= {"i", "u"}:
        word: Any = np.int64 if word_bits == 64 else np.int32
        low, high = -(1 << (word_bits - 1)), (1 << (word_bits - 1)) - 1
        for name, part in (("real", re), ("imaginary", im)):
            # Compared as Python integers: numpy compares uint64 with int64 in floating point.
            if part.size and (int(part.min()) < low or int(part.max()) > high):
                bad = np.argwhere((part < low) | (part > high))[0]
                raise _placed(FrameError(
                    "frame %d, sample %d, %s part: the word %d is beyond the %d-bit register"
                    % (bad[0], bad[1], name, part[tuple(bad)], word_bits)
                ), batch)
        return np.ascontiguousarray(re, word), np.ascontiguousarray(im, word), True, batch
    if kinds <= {"f", "i", "u"} and "f" in kinds:
        return np.ascontiguousarray(re, np.float32), np.ascontiguousarray(im, np.float32), False, batch
    raise FrameError("samples must be integer words or floating-point values, not %s" % sorted(kinds))


def _complex_frames(samples: Any, im: Any, points: int, axis: int) -> Optional[Tuple[np.ndarray, Tuple[int, ...]]]:
    """Complex floating frames of the plan's N as one C-contiguous complex64
    (frames, N) array, read by the model where they are, and the shape of
    the batch; None for any other form of frames."""
    if im is not None or not isinstance(samples, np.ndarray) or samples.dtype.kind != "c":
        return None
    z, batch = _rows(samples, axis, points, samples.shape)
    return np.ascontiguousarray(z, np.complex64), batch


def _shaped_results(out: Dict[str, Any], batch: Tuple[int, ...], axis: int) -> Dict[str, Any]:
    """The model's results, one frame a row, in the shape of the frames given."""
    if len(batch) == 1 and axis == 1:
        return out
    shaped = {}
    for name, value in out.items():
        if value is not None:
            value = value.reshape(batch + value.shape[1:])
            if name in ("re", "im", "image"):
                value = np.moveaxis(value, -1, axis)
        shaped[name] = value
    return shaped


def run_plan(plan: Plan, samples: Any, im: Any, butterfly_wraps: bool, axis: int = -1) -> Frames:
    z = _complex_frames(samples, im, plan.points, axis)
    if z is not None:
        rows, batch = z
        given = (rows.real, rows.imag, False)
    else:
        re, imag, words, batch = _parts(samples, im, plan.points, plan.word_bits, axis)
        given = (re, imag, words)
    try:
        if z is not None:
            out = _core.transform_complex(plan._plan, rows, bool(butterfly_wraps))
        elif words:
            out = _core.transform_words(plan._plan, re, imag, bool(butterfly_wraps))
        else:
            out = _core.transform_floats(plan._plan, re, imag, bool(butterfly_wraps))
    except FrameError as e:
        # the model names a frame by its row; the caller knows it by its place
        raise _placed(e, batch) from None
    # The axis as an index of the results, which have the samples' axes.
    where = axis % (len(batch) + 1)
    return Frames(datapath=plan.datapath, given=given, axis=where, **_shaped_results(out, batch, where))


def _frames_points(samples: Any, axis: int) -> int:
    """N of frames given without it: the length of their axis."""
    shape = np.shape(samples)
    if not shape:
        raise FrameError("samples must be frames, an array of at least one axis, not a single number")
    if not -len(shape) <= axis < len(shape):
        raise FrameError("axis %d is beyond the samples' %d axes (shape %s)" % (axis, len(shape), shape))
    return int(shape[axis])


def transform(
    samples: Any,
    im: Any = None,
    *,
    axis: int = -1,
    datapath: DatapathLike = None,
    butterfly_wraps: bool = False,
    **fields: Any,
) -> Frames:
    """Many frames through the bit-exact datapath in one call.

    ``samples``: an array of frames, each of N samples along ``axis`` (the
    last by default) and any number of other axes, as numpy.fft.fft takes
    them: (N,) one frame, (frames, N), (A, B, N), ...; the results have the
    samples' shape. The samples are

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
    otherwise the default, the 16-point datapath of the console program,
    with N the length of the samples' axis when neither gives ``points``.
    Its plan is built once and kept. The scale of the result is the
    datapath's (the field ``scaling``): numpy.fft's ``norm``, ``n`` and the
    like raise DatapathError naming the field that decides them. Returns
    :class:`Frames`; the results are those of the batch tool on the same
    frames and datapath, frame for frame.

    >>> import numpy as np, fftmodel
    >>> r = fftmodel.transform(np.full((2, 16), 0.5))
    >>> int(r.re[0, 0]), int(r.re[0, 1])
    (16384, 0)
    >>> fftmodel.transform(np.zeros((3, 64, 2)), axis=1).re.shape
    (3, 64, 2)
    """
    _refuse_numpy_arguments(fields)
    given_points = "points" in fields or isinstance(datapath, Datapath) or (
        isinstance(datapath, Mapping) and "points" in datapath)
    if given_points:
        plan = plan_for(datapath, **fields)
    else:
        points = _frames_points(samples, axis)
        try:
            plan = plan_for(datapath, points=points, **fields)
        except DatapathError as e:
            if e.field != "points":
                raise
            raise DatapathError("%s (N taken from the length of the samples' axis %d, shape %s, as points was not "
                                "given)" % (e.message, axis, np.shape(samples)), "points") from None
    return run_plan(plan, samples, im, butterfly_wraps, axis)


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
    if not isinstance(kind, str):
        raise StimulusError("kind: %s is not the name of a stimulus" % shown(kind))
    frames = whole_number("frames", frames, StimulusError)
    seed = whole_number("seed", seed, StimulusError)
    amplitude = real_number("amplitude", amplitude, StimulusError, 0.0, 16.0)
    first = whole_number("first", first, StimulusError)
    points = whole_number("points", points, StimulusError, 0, 2**32 - 1)
    re, im, kinds = _core.stimulus(kind, frames, seed, amplitude, first, points)
    samples = np.empty(re.shape, np.complex64)
    samples.real = re
    samples.imag = im
    names = np.array(STIMULUS_KINDS, dtype=object)[kinds] if len(kinds) else np.array([], dtype=object)
    return StimulusFrames(kind, seed, amplitude, samples, names)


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
        np.ascontiguousarray(frames._rows(frames.input_re), np.int32),
        np.ascontiguousarray(frames._rows(frames.input_im), np.int32),
        np.ascontiguousarray(frames._rows(frames.re), np.int32),
        np.ascontiguousarray(frames._rows(frames.im), np.int32),
        np.ascontiguousarray(frames._rows(frames.image), np.complex64),
        np.ascontiguousarray(frames.wrapped.reshape(-1), bool),
        np.ascontiguousarray(frames.exponent.reshape(-1), np.int32),
    )


def accuracy(frames: Frames) -> Accuracy:
    """The accuracy figures of each frame of a transform, as the batch tool
    writes them into frames.jsonl; in the shape of the frames' batch, the
    per-bin errors in the shape of the words."""
    d = _core.accuracy(frames.plan._plan, *_analysis_arrays(frames))
    batch = frames.adder_wraps.shape

    def figures(values: Dict[str, np.ndarray]) -> Figures:
        return Figures(**{name: v.reshape(batch) for name, v in values.items()})

    return Accuracy(
        fixed=figures(d["fixed"]),
        float=figures(d["float"]),
        ideal=figures(d["ideal"]),
        fixed_error=frames._shaped(d["fixed_error"]),
        float_error=frames._shaped(d["float_error"]),
    )


def accuracy_summary(frames: Frames, kinds: Optional[Sequence[str]] = None) -> dict:
    """The figures of the whole batch as the ``accuracy`` object of the batch
    tool's summary.json: per kind and for ``all``, min / median / mean of
    each figure over the frames that did not wrap, the per-bin errors and
    the worst frame. ``kinds``: each frame's kind (a stimulus's ``kinds``),
    or all ``"file"`` as for frames from a file."""
    names = ["file"] * frames.frames if kinds is None else [str(k) for k in np.asarray(kinds, dtype=object).reshape(-1)]
    return json.loads(_core.accuracy_summary(frames.plan._plan, *_analysis_arrays(frames), names))
