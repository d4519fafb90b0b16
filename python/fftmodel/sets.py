"""Vector sets: written by the batch tool's own run, read back, and compared
with an RTL result.

A set written here is the set ``fft16-vectors`` writes of the same frames and
options, byte for byte: the same run (the batch library's ``run_batch``)
writes it. Its headers and summary record the tool's command that makes the
same set (``VectorSet.command``).
"""

from __future__ import annotations

import dataclasses
import functools
import json
import os
from typing import Any, Iterator, List, Optional, Sequence, Tuple, Union

import numpy as np

from . import _core
from ._errors import FrameError, MismatchError, SetError, WrapError
from .frames import StimulusFrames

PathLike = Union[str, "os.PathLike[str]"]
TOOL = "fft16-vectors"
DEFAULT_FORMATS: str = _core.default_formats


def _frames_arrays(samples: Any) -> Tuple[np.ndarray, np.ndarray]:
    if isinstance(samples, StimulusFrames):
        samples = samples.samples
    z = np.asarray(samples)
    if z.ndim == 1:
        z = z[np.newaxis, :]
    if np.iscomplexobj(z):
        re, im = z.real, z.imag
    elif np.issubdtype(z.dtype, np.number):
        re, im = z, np.zeros_like(z)
    else:
        raise FrameError("samples must be numbers, complex or real")
    return np.ascontiguousarray(re, np.float32), np.ascontiguousarray(im, np.float32)


def write_frames(path: PathLike, samples: Any) -> None:
    """Writes frames as the batch tool's input file takes them (``--input``):
    one frame a line, the real and imaginary part of each sample, each the
    shortest decimal that reads back as the same single-precision value."""
    re, im = _frames_arrays(samples)
    _core.write_frames(os.fspath(path), re, im)


def _formats_text(formats: Union[str, Sequence[str]]) -> str:
    return formats if isinstance(formats, str) else ",".join(formats)


def _tool_command(out: PathLike, stimulus: Optional[str], input_name: Optional[str], o: dict) -> List[str]:
    """The batch tool's command line (argv) that writes the set of write_set's options ``o``."""
    args = [TOOL]
    if stimulus is not None:
        args += ["--stimulus", stimulus]
        if o["frames"] != 16:
            args += ["--frames", str(o["frames"])]
        if o["seed"] != 1:
            args += ["--seed", str(o["seed"])]
        if o["amplitude"] != 1.0:
            args += ["--amplitude", repr(float(o["amplitude"]))]
    else:
        args += ["--input", str(input_name)]
    args += ["--out", os.fspath(out)]
    if _formats_text(o["formats"]) != DEFAULT_FORMATS:
        args += ["--formats", _formats_text(o["formats"])]
    if o["packing"] != "re-im":
        args += ["--packing", o["packing"]]
    if o["input_width"] is not None:
        args += ["--input-width", str(o["input_width"])]
    if o["fail_on_wrap"]:
        args += ["--fail-on-wrap"]
    if o["report"] is not None:
        args += ["--report", os.fspath(o["report"])]
        if o["report_frame"] is not None:
            args += ["--report-frame", str(o["report_frame"])]
    if o["sweep"]:
        args += ["--sweep"]
        if o["sweep_frames"] != 10000:
            args += ["--sweep-frames", str(o["sweep_frames"])]
    if not o["accuracy"]:
        args += ["--no-accuracy"]
    return args


def write_set(
    out: PathLike,
    samples: Any = None,
    *,
    stimulus: Optional[str] = None,
    frames: int = 16,
    seed: int = 1,
    amplitude: float = 1.0,
    frames_file: Optional[PathLike] = None,
    formats: Union[str, Sequence[str]] = DEFAULT_FORMATS,
    packing: str = "re-im",
    input_width: Optional[int] = None,
    fail_on_wrap: bool = False,
    report: Optional[PathLike] = None,
    report_frame: Optional[int] = None,
    sweep: bool = False,
    sweep_frames: int = 10000,
    accuracy: bool = True,
    command: Optional[Sequence[str]] = None,
) -> "VectorSet":
    """Writes a vector set into the directory ``out``, whole, as
    ``fft16-vectors`` does, and returns it (read lazily).

    The frames are ``samples`` (complex floats (frames, 16), or a
    StimulusFrames) or the built-in ``stimulus`` with ``frames``, ``seed`` and
    ``amplitude``. With ``frames_file`` the samples are first written to that
    file (see :func:`write_frames`) and the set is exactly the one of
    ``fft16-vectors --input FRAMES_FILE``; without it the set names its
    frames "<array>". The other options are the tool's (``--formats``,
    ``--packing``, ``--input-width``, ...); ``command`` is the command line
    the set records, by default the tool's command that makes this set
    (``VectorSet.command`` reads it back).

    Raises SetError (``status`` 1 or 2, as the tool's exit status) with the
    tool's message; then nothing is left and an earlier set is as it was.
    With ``fail_on_wrap`` a wrapped frame raises WrapError after the set is
    in place.
    """
    if (samples is None) == (stimulus is None):
        raise SetError("give the frames either as samples or as a stimulus, one of them", 2)
    re = im = None
    input_name = None
    if samples is not None:
        re, im = _frames_arrays(samples)
        input_name = "<array>"
        if frames_file is not None:
            _core.write_frames(os.fspath(frames_file), re, im)
            input_name = os.fspath(frames_file)
    options = dict(
        frames=frames, seed=seed, amplitude=amplitude, formats=formats, packing=packing, input_width=input_width,
        fail_on_wrap=fail_on_wrap, report=report, report_frame=report_frame, sweep=sweep,
        sweep_frames=sweep_frames, accuracy=accuracy,
    )
    r = _core.SetRequest()
    r.out = os.fspath(out)
    r.stimulus = stimulus or ""
    r.frames, r.seed, r.amplitude = int(frames), int(seed), float(amplitude)
    r.input_name = input_name or ""
    r.formats = _formats_text(formats)
    r.packing = packing
    r.input_width = int(input_width or 0)
    r.fail_on_wrap = bool(fail_on_wrap)
    r.report = os.fspath(report) if report is not None else ""
    r.report_frame_given = report_frame is not None
    r.report_frame = int(report_frame or 0)
    r.sweep, r.sweep_frames, r.accuracy = bool(sweep), int(sweep_frames), bool(accuracy)
    r.arguments = list(command) if command is not None else _tool_command(out, stimulus, input_name, options)
    status, messages = _core.write_set(r, re, im)
    text = "\n".join(messages)
    if status == _core.batch_statuses["wrapped"]:
        raise WrapError(text, status)
    if status != 0:
        raise SetError(text, status)
    return VectorSet(out, notes=list(messages))


def _hex_form(packing: str) -> str:
    return "one-part" if packing == "split" else packing


def read_hex(path: PathLike, part_bits: int = 17, packing: str = "re-im",
             points: Optional[int] = None) -> Tuple[np.ndarray, np.ndarray]:
    """The words of a $readmemh file (a set's hex file, or an RTL dump written
    with $writememh in the layout of output.hex): (re, im) int32 arrays, of
    shape (frames, points) when ``points`` is given. ``packing``: "re-im" or
    "im-re" (two parts of ``part_bits`` a word), "one-part" (the split
    files: im is empty). Comments (//), blank lines and ``_`` are skipped;
    a line that is not a word raises SetError naming the file and line."""
    re, im = _core.read_hex_words(os.fspath(path), int(part_bits), packing)
    if points is not None:
        if len(re) % points:
            raise SetError("%s holds %d words, not a whole number of %d-word frames" % (path, len(re), points))
        re = re.reshape(-1, points)
        im = im.reshape(-1, points) if len(im) else im
    return re, im


@dataclasses.dataclass(frozen=True)
class Mismatch:
    """A word that differs: its frame and bin, and both words (re, im)."""

    frame: int
    bin: int
    actual: Tuple[int, int]
    expected: Tuple[int, int]


@dataclasses.dataclass(frozen=True)
class Comparison:
    """An RTL result against a set's spectrum. True when every word matches
    and the lengths agree; ``str()`` is the report (the first differing word,
    the counts)."""

    points: int
    frames: int                  # frames compared (the shorter side)
    expected_frames: int
    actual_frames: int
    words_differing: int
    frames_differing: int
    first: Optional[Mismatch]
    first_frame: int = 0
    name: str = "dump"
    files: Optional[Tuple[str, str]] = None  # (dump, expected) when read from files

    @property
    def ok(self) -> bool:
        return self.first is None and self.expected_frames == self.actual_frames

    def __bool__(self) -> bool:
        return self.ok

    def __str__(self) -> str:
        lines = []
        if self.first is not None:
            f = self.first
            lines.append("MISMATCH first at frame %d bin %d: %s (%d, %d), expected (%d, %d)%s"
                         % (f.frame, f.bin, self.name, f.actual[0], f.actual[1], f.expected[0], f.expected[1],
                            " (%s against %s)" % self.files if self.files else ""))
            lines.append("%d of %d words differ, in %d frames"
                         % (self.words_differing, self.frames * self.points, self.frames_differing))
        if self.expected_frames != self.actual_frames:
            lines.append("MISMATCH length: the %s has %d frames, expected %d"
                         % (self.name, self.actual_frames, self.expected_frames))
        if not lines:
            lines.append("match: %d frames of %d bins, %d words" % (self.frames, self.points, self.frames * self.points))
        return "\n".join(lines)

    def check(self) -> "Comparison":
        """Raises MismatchError (an AssertionError) unless the result matches."""
        if not self.ok:
            raise MismatchError(self)
        return self


def _actual_words(actual: Any, im: Any, points: int) -> Tuple[np.ndarray, np.ndarray]:
    if im is None:
        z = np.asarray(actual)
        if np.iscomplexobj(z):
            if np.any(z.real != np.round(z.real)) or np.any(z.imag != np.round(z.imag)):
                raise FrameError("complex words must have whole parts")
            re, im = z.real.astype(np.int64), z.imag.astype(np.int64)
        elif isinstance(actual, tuple) and len(actual) == 2:
            re, im = np.asarray(actual[0]), np.asarray(actual[1])
        else:
            raise FrameError("give the result's real and imaginary words, or complex words")
    else:
        re, im = np.asarray(actual), np.asarray(im)
    if re.shape != im.shape:
        raise FrameError("the real words are of shape %s, the imaginary of %s" % (re.shape, im.shape))
    if re.ndim == 1:
        if re.size % points:
            raise FrameError("%d words are not a whole number of %d-word frames" % (re.size, points))
        re, im = re.reshape(-1, points), im.reshape(-1, points)
    if re.ndim != 2 or re.shape[1] != points:
        raise FrameError("the result must be of shape (frames, %d)" % points)
    if not (np.issubdtype(re.dtype, np.integer) and np.issubdtype(im.dtype, np.integer)):
        raise FrameError("the result must be integer words")
    return re.astype(np.int64), im.astype(np.int64)


def compare_words(expected_re: np.ndarray, expected_im: np.ndarray, actual: Any, im: Any = None, *,
                  first_frame: Optional[int] = None, name: str = "dump",
                  files: Optional[Tuple[str, str]] = None) -> Comparison:
    """Compares words (re, im) of shape (frames, N) with the expected ones.
    ``first_frame`` None: the result must hold every frame; an int: the
    result's frames are the expected ones from that frame on (a part)."""
    points = expected_re.shape[1]
    re, im = _actual_words(actual, im, points)
    start = 0 if first_frame is None else int(first_frame)
    want_re, want_im = expected_re[start:], expected_im[start:]
    if first_frame is not None:
        want_re, want_im = want_re[: len(re)], want_im[: len(re)]
    n = min(len(re), len(want_re))
    diff = (re[:n] != want_re[:n]) | (im[:n] != want_im[:n])
    first = None
    if diff.any():
        f, k = (int(v) for v in np.argwhere(diff)[0])
        first = Mismatch(start + f, k, (int(re[f, k]), int(im[f, k])), (int(want_re[f, k]), int(want_im[f, k])))
    return Comparison(points, n, len(want_re), len(re), int(diff.sum()), int(diff.any(axis=1).sum()), first,
                      start, name, files)


class VectorSet:
    """A vector set on disk: its summary and, read on first use, its words.

    - ``summary``: summary.json as a dict; ``points``, ``frames``,
      ``packing``, ``command`` (argv of the tool that makes it);
    - ``input_re``, ``input_im``, ``output_re``, ``output_im``: int32
      (frames, N), from the hex files or vectors.bin;
    - ``records()``: the records of frames.jsonl, one dict a frame;
    - ``compare(...)`` / ``check(...)``: an RTL result against the spectrum.
    """

    def __init__(self, path: PathLike, notes: Optional[List[str]] = None) -> None:
        self.path = os.fspath(path)
        self.notes = notes or []
        try:
            with open(os.path.join(self.path, "summary.json"), encoding="utf-8") as f:
                self.summary = json.load(f)
        except (OSError, ValueError) as e:
            raise SetError("%s is no vector set: its summary.json cannot be read (%s)" % (self.path, e)) from None

    def __repr__(self) -> str:
        return "<VectorSet %s: %d frames of %d points>" % (self.path, self.frames, self.points)

    @property
    def points(self) -> int:
        return int(self.summary["n"])

    @property
    def frames(self) -> int:
        return int(self.summary["frames"])

    @property
    def packing(self) -> str:
        return str(self.summary["packing"])

    @property
    def command(self) -> List[str]:
        return list(self.summary.get("arguments", []))

    @functools.cached_property
    def _words(self) -> dict:
        return _core.read_set_words(self.path)

    @property
    def input_re(self) -> np.ndarray:
        return self._words["input_re"]

    @property
    def input_im(self) -> np.ndarray:
        return self._words["input_im"]

    @property
    def output_re(self) -> np.ndarray:
        return self._words["output_re"]

    @property
    def output_im(self) -> np.ndarray:
        return self._words["output_im"]

    def records(self) -> Iterator[dict]:
        """The records of frames.jsonl, in frame order."""
        path = os.path.join(self.path, "frames.jsonl")
        if not os.path.exists(path):
            raise SetError("%s has no frames.jsonl (its formats: %s)" % (self.path, ",".join(self.summary["formats"])))
        with open(path, encoding="utf-8") as f:
            for line in f:
                yield json.loads(line)

    def compare(self, actual: Any = None, im: Any = None, *, dump: Optional[PathLike] = None,
                first_frame: Optional[int] = None) -> Comparison:
        """An RTL result against the set's spectrum, in one call.

        ``actual``: the result's words, (re, im) arrays or ``actual`` and
        ``im``, of shape (frames, N) or flat; or ``dump``: a $writememh file
        in the layout of output.hex. ``first_frame``: None, the result holds
        every frame of the set; an int, it holds frames from that one on.
        """
        files = None
        if dump is not None:
            out_bits = int(self.summary["output"]["part_bits"])
            form = "re-im" if self.packing == "split" else self.packing
            actual, im = read_hex(dump, out_bits, form)
            expected = os.path.join(self.path, "output.hex" if "hex" in self.summary["formats"] else "vectors.bin")
            files = (os.fspath(dump), expected)
        return compare_words(self.output_re, self.output_im, actual, im, first_frame=first_frame, files=files)

    def check(self, actual: Any = None, im: Any = None, *, dump: Optional[PathLike] = None,
              first_frame: Optional[int] = None) -> Comparison:
        """``compare(...)``, raising MismatchError (an AssertionError) on any difference."""
        return self.compare(actual, im, dump=dump, first_frame=first_frame).check()


def read_set(path: PathLike) -> VectorSet:
    """The vector set in the directory ``path``."""
    return VectorSet(path)


def compare(expected: Union[VectorSet, PathLike], actual: Any = None, im: Any = None, *,
            dump: Optional[PathLike] = None, first_frame: Optional[int] = None) -> Comparison:
    """An RTL result against a set (a VectorSet or its directory); see VectorSet.compare."""
    s = expected if isinstance(expected, VectorSet) else VectorSet(expected)
    return s.compare(actual, im, dump=dump, first_frame=first_frame)
