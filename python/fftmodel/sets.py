"""Vector sets: written by the batch tool's own run, read back, and compared
with an RTL result.

A set written here is the set ``fft-vectors`` writes of the same frames and
options, byte for byte: the same run (the batch library's ``run_batch``)
writes it. Its headers and summary record the tool's command that makes the
same set (``VectorSet.command``). Sets are read back, and dumps compared with
them, by the batch library's set reader and the comparison of
``fft-compare``.
"""

from __future__ import annotations

import dataclasses
import functools
import json
import os
import tempfile
from typing import Any, Dict, Iterator, List, Optional, Sequence, Tuple, Union

import numpy as np

from . import _core
from ._errors import FrameError, MismatchError, SetError, WrapError, real_number, whole_number
from .datapath import FIELD_NAMES, Datapath, DatapathLike, resolve
from .frames import StimulusFrames

PathLike = Union[str, "os.PathLike[str]"]
TOOL = "fft-vectors"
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


def _tool_command(out: PathLike, stimulus: Optional[str], input_name: Optional[str], o: Dict[str, Any]) -> List[str]:
    """The batch tool's command line (argv) that writes the set of write_set's options ``o``."""
    args = [TOOL]
    # The datapath's fields that are not the default's, by the tool's options.
    for name, value in o["datapath"].changed().items():
        text = ",".join(str(s) for s in value) if isinstance(value, tuple) else str(value)
        args += ["--" + name.replace("_", "-"), text]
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
    if o["trace"]:
        args += ["--trace"]
    if o["ranks"]:
        args += ["--ranks"]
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
    trace: bool = False,
    ranks: bool = False,
    command: Optional[Sequence[str]] = None,
    datapath: DatapathLike = None,
    **fields: Any,
) -> "VectorSet":
    """Writes a vector set into the directory ``out``, whole, as
    ``fft-vectors`` does, and returns it (read lazily).

    The datapath is ``datapath`` with the keyword ``fields`` over it
    (``points=64``). The frames are ``samples`` (complex floats (frames, N),
    or a StimulusFrames) or the built-in ``stimulus`` with ``frames``,
    ``seed`` and ``amplitude``. With ``frames_file`` the samples are first
    written to that file (see :func:`write_frames`) and the set is exactly
    the one of ``fft-vectors --input FRAMES_FILE``; without it the set names
    its frames "<array>". The other options are the tool's (``--formats``,
    ``--packing``, ``--input-width``, ``--trace``, ``--ranks``, ...);
    ``command`` is the command line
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
    description = resolve(datapath, fields)
    options = dict(
        datapath=description, trace=trace, ranks=ranks, frames=frames, seed=seed, amplitude=amplitude, formats=formats, packing=packing, input_width=input_width,
        fail_on_wrap=fail_on_wrap, report=report, report_frame=report_frame, sweep=sweep,
        sweep_frames=sweep_frames, accuracy=accuracy,
    )
    r = _core.SetRequest()
    r.out = os.fspath(out)
    r.stimulus = stimulus or ""
    def usage(message: str) -> SetError:
        return SetError(message, 2)

    r.frames, r.seed = whole_number("frames", frames, usage), whole_number("seed", seed, usage)
    r.amplitude = real_number("amplitude", amplitude, usage, 0.0, 16.0)
    r.input_name = input_name or ""
    r.formats = _formats_text(formats)
    r.packing = packing
    r.input_width = whole_number("input_width", input_width or 0, usage, 0, 2**31 - 1)
    r.fail_on_wrap = bool(fail_on_wrap)
    r.report = os.fspath(report) if report is not None else ""
    r.report_frame_given = report_frame is not None
    r.report_frame = whole_number("report_frame", report_frame or 0, usage)
    r.sweep, r.sweep_frames, r.accuracy = bool(sweep), whole_number("sweep_frames", sweep_frames, usage), bool(accuracy)
    r.trace, r.ranks = bool(trace), bool(ranks)
    r.arguments = list(command) if command is not None else _tool_command(out, stimulus, input_name, options)
    status, messages = _core.write_set(r, description.as_dict(), re, im)
    text = "\n".join(messages)
    if status == _core.batch_statuses["wrapped"]:
        raise WrapError(text, status)
    if status != 0:
        raise SetError(text, status)
    return VectorSet(out, notes=list(messages))


def read_hex(path: PathLike, part_bits: int = 17, packing: str = "re-im", points: int = 1,
             im_path: Optional[PathLike] = None) -> Tuple[np.ndarray, np.ndarray]:
    """The words of a $readmemh file (a set's hex file, or an RTL dump written
    with $writememh or $fwrite("%h") in the layout of output.hex; CSV rows
    too), read as fft-compare reads a dump: (re, im) int32 arrays of shape
    (frames, points). ``packing`` "re-im" or "im-re" (two parts of
    ``part_bits`` a word), or "split" with ``im_path`` the imaginary parts'
    file. A line that is no word, or a word with x or z digits, raises
    SetError naming the file and line."""
    return _core.read_words(os.fspath(path), os.fspath(im_path) if im_path is not None else "", int(part_bits),
                            packing, int(points))


@dataclasses.dataclass(frozen=True)
class Mismatch:
    """A word that differs: its frame and bin, and both words (re, im)."""

    frame: int
    bin: int
    actual: Tuple[int, int]
    expected: Tuple[int, int]


@dataclasses.dataclass(frozen=True)
class Comparison:
    """An RTL result against a set. True when every word matches; ``str()``
    is the report. ``status`` is fft-compare's exit status: 0 every word
    matches, 1 a word differs or a dump is short or long, 2 nothing could be
    compared (then ``report`` says why). ``first`` is the first differing
    word of a comparison of arrays, None otherwise."""

    status: int
    report: str
    first: Optional[Mismatch] = None
    words_differing: Optional[int] = None
    frames_differing: Optional[int] = None

    @property
    def ok(self) -> bool:
        return self.status == 0

    def __bool__(self) -> bool:
        return self.ok

    def __str__(self) -> str:
        return self.report

    def check(self) -> "Comparison":
        """Raises MismatchError (an AssertionError) unless every word matches."""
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


class VectorSet:
    """A vector set on disk: its summary and, read on first use, its words.

    - ``summary``: summary.json as a dict; ``points``, ``frames``,
      ``datapath``, ``packing``, ``command`` (argv of the tool that makes it);
    - ``re``, ``im``: int32 (frames, N), the spectrum (from output.hex, else
      vectors.bin, else vectors.csv), and ``input_re``, ``input_im``, the
      input words (from input.hex or vectors.bin): the names of the same
      words in the :class:`Frames` of a transform (``output_re`` and
      ``output_im`` are older names of ``re`` and ``im``);
    - ``rank(r)``, ``reversed()``: the words after rank r and before the
      reordering, of a set made with ``ranks=True``;
    - ``records()``: the records of frames.jsonl, one dict a frame;
    - ``compare(...)`` / ``check(...)``: an RTL result against the set.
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
    def datapath(self) -> Datapath:
        """The datapath the set was made with (a set of the default datapath
        records only its N)."""
        described = self.summary.get("datapath")
        if not isinstance(described, dict):
            return Datapath(points=self.points)
        return Datapath(**{name: described[name] for name in FIELD_NAMES if name in described})

    @property
    def packing(self) -> str:
        return str(self.summary["packing"])

    @property
    def _fraction_bits(self) -> int:
        # The words' fraction bits, among the registers of a set that
        # describes its datapath; 15 for the default one.
        registers = self.summary.get("datapath", {}).get("registers", {})
        return int(registers.get("fraction_bits", 15)) if isinstance(registers, dict) else 15

    @property
    def command(self) -> List[str]:
        return list(self.summary.get("arguments", []))

    @functools.cached_property
    def _output(self) -> Tuple[np.ndarray, np.ndarray]:
        return _core.set_words(self.path, "output")

    @functools.cached_property
    def _input(self) -> Tuple[np.ndarray, np.ndarray]:
        files = self.summary.get("files", [])
        bits = int(self.summary["input"]["part_bits"])
        path = lambda name: os.path.join(self.path, name)  # noqa: E731
        if "input.hex" in files:
            return read_hex(path("input.hex"), bits, self.packing, self.points)
        if "input_re.hex" in files:
            return read_hex(path("input_re.hex"), bits, "split", self.points, im_path=path("input_im.hex"))
        if "vectors.bin" in files:
            words = np.fromfile(path("vectors.bin"), "<i4").reshape(self.frames, 2, self.points, 2)
            return np.ascontiguousarray(words[:, 0, :, 0]), np.ascontiguousarray(words[:, 0, :, 1])
        raise SetError("%s holds no input words (its formats: %s): make it with formats hex or bin"
                       % (self.path, ",".join(self.summary.get("formats", []))))

    @property
    def re(self) -> np.ndarray:
        """The spectrum's real words, int32 (frames, N), as ``Frames.re``."""
        return self._output[0]

    @property
    def im(self) -> np.ndarray:
        """The spectrum's imaginary words, int32 (frames, N), as ``Frames.im``."""
        return self._output[1]

    # The names of re and im before they were those of Frames, kept for the
    # scripts that use them.
    output_re = re
    output_im = im

    @property
    def input_re(self) -> np.ndarray:
        return self._input[0]

    @property
    def input_im(self) -> np.ndarray:
        return self._input[1]

    def rank(self, r: int) -> Tuple[np.ndarray, np.ndarray]:
        """(re, im) int32 (frames, N): the data vector after rank r, in the
        order the butterflies store it."""
        return _core.set_words(self.path, "rank", int(r))

    def reversed(self) -> Tuple[np.ndarray, np.ndarray]:
        """(re, im) int32 (frames, N): the spectrum before the reordering."""
        return _core.set_words(self.path, "reversed")

    def records(self) -> Iterator[dict]:
        """The records of frames.jsonl, in frame order."""
        path = os.path.join(self.path, "frames.jsonl")
        if not os.path.exists(path):
            raise SetError("%s has no frames.jsonl (its formats: %s)" % (self.path, ",".join(self.summary["formats"])))
        with open(path, encoding="utf-8") as f:
            for line in f:
                yield json.loads(line)

    def compare(self, actual: Any = None, im: Any = None, *, dump: Optional[PathLike] = None,
                dump_im: Optional[PathLike] = None, ranks: Optional[PathLike] = None,
                reversed: Optional[PathLike] = None, reversed_im: Optional[PathLike] = None,
                frames: Optional[int] = None, first_frame: Optional[int] = None) -> Comparison:
        """An RTL result against the set, in one call.

        Dumps: ``dump`` (the bins, in the layout of output.hex; ``dump_im``
        with the split packing), ``ranks`` (the prefix of the rank dumps),
        ``reversed``: compared by fft-compare's comparison, with its report
        (``frames``: only the first frames of the set). Or ``actual`` (and
        ``im``): the result's words as arrays of shape (frames, N) or flat,
        (re, im) or complex; ``first_frame`` None: they are every frame of
        the set, compared as a dump of them would be; an int: they are the
        set's frames from that one on (a bench's frame at a time), compared
        word for word.
        """
        if dump is not None or ranks is not None or reversed is not None:
            if actual is not None:
                raise FrameError("give the result as arrays or as dumps, not both")
            return _compare_dumps(self.path, dump, dump_im, ranks, reversed, reversed_im, frames or 0)
        re, im = _actual_words(actual, im, self.points)
        if first_frame is None:
            return self._compare_as_dump(re, im, frames)
        return self._compare_frames(re, im, int(first_frame))

    def check(self, actual: Any = None, im: Any = None, **where: Any) -> Comparison:
        """``compare(...)``, raising MismatchError (an AssertionError) on any difference."""
        return self.compare(actual, im, **where).check()

    def _compare_as_dump(self, re: np.ndarray, im: np.ndarray, frames: Optional[int]) -> Comparison:
        # The arrays written as a dump in the set's own layout, then compared
        # as fft-compare compares a dump.
        bits = int(self.summary["output"]["part_bits"])
        mask = (1 << bits) - 1
        with tempfile.TemporaryDirectory(prefix="fftmodel-") as d:
            im_path: Optional[str] = None
            if self.packing == "split":
                path, im_path = os.path.join(d, "result_re.hex"), os.path.join(d, "result_im.hex")
                for name, part in ((path, re), (im_path, im)):
                    np.savetxt(name, (part.reshape(-1) & mask), fmt="%0" + str((bits + 3) // 4) + "x")
            else:
                first, second = (re, im) if self.packing == "re-im" else (im, re)
                path = os.path.join(d, "result.hex")
                np.savetxt(path, (((first & mask) << bits) | (second & mask)).reshape(-1),
                           fmt="%0" + str((2 * bits + 3) // 4) + "x")
            c = _compare_dumps(self.path, path, im_path, None, None, None, frames or 0)
            report = c.report.replace(path, "<result>")
            if im_path:
                report = report.replace(im_path, "<result im>")
        return dataclasses.replace(c, report=report)

    def _compare_frames(self, re: np.ndarray, im: np.ndarray, start: int) -> Comparison:
        want_re, want_im = self.re[start:start + len(re)], self.im[start:start + len(re)]
        n = min(len(re), len(want_re))
        diff = (re[:n] != want_re[:n]) | (im[:n] != want_im[:n])
        bits = int(self.summary["output"]["part_bits"])
        packing = "re-im" if self.packing == "split" else self.packing
        lines = []
        first = None
        if diff.any():
            f, k = (int(v) for v in np.argwhere(diff)[0])
            got, want = (int(re[f, k]), int(im[f, k])), (int(want_re[f, k]), int(want_im[f, k]))
            first = Mismatch(start + f, k, got, want)
            shown = lambda w: _core.word_shown(w[0], w[1], packing, bits, self._fraction_bits)  # noqa: E731
            lines.append("MISMATCH first at frame %d bin %d: dump %s, expected %s (the result against %s)"
                         % (start + f, k, shown(got), shown(want), self.path))
            lines.append("%d of %d bins differ, in %d of %d frames" % (int(diff.sum()), n * self.points,
                                                                      int(diff.any(axis=1).sum()), n))
        if len(re) > n:
            lines.append("MISMATCH: the result holds %d frames from frame %d, the set only %d"
                         % (len(re), start, self.frames - start if start < self.frames else 0))
        ok = not lines
        if ok:
            lines.append("match: frames %d to %d, %d bins" % (start, start + n - 1, n * self.points))
        return Comparison(0 if ok else 1, "\n".join(lines), first, int(diff.sum()), int(diff.any(axis=1).sum()))


def _compare_dumps(set_dir: str, dump: Optional[PathLike], dump_im: Optional[PathLike], ranks: Optional[PathLike],
                   reversed_: Optional[PathLike], reversed_im: Optional[PathLike], frames: int) -> Comparison:
    def text(p: Optional[PathLike]) -> str:
        return os.fspath(p) if p is not None else ""

    status, report, error = _core.compare_dumps(set_dir, text(dump), text(dump_im), text(ranks), text(reversed_),
                                                text(reversed_im), int(frames))
    return Comparison(status, (report + error).rstrip("\n"))


def read_set(path: PathLike) -> VectorSet:
    """The vector set in the directory ``path``."""
    return VectorSet(path)


def compare(expected: Union[VectorSet, PathLike], actual: Any = None, im: Any = None, **where: Any) -> Comparison:
    """An RTL result against a set (a VectorSet or its directory); see VectorSet.compare."""
    s = expected if isinstance(expected, VectorSet) else VectorSet(expected)
    return s.compare(actual, im, **where)
