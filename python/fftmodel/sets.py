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
from typing import Any, Dict, Iterator, List, Optional, Sequence, Tuple, Union

import numpy as np

from . import _core
from ._errors import FrameError, MismatchError, SetError, WrapError, real_number, whole_number
from .datapath import FIELD_NAMES, Datapath, DatapathLike, resolve
from .frames import Frames, StimulusFrames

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
    if o.get("sync"):
        args += ["--sync"]
    if o.get("force_size"):
        args += ["--force-size"]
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
    force_size: bool = False,
    report: Optional[PathLike] = None,
    report_frame: Optional[int] = None,
    sweep: bool = False,
    sweep_frames: int = 10000,
    accuracy: bool = True,
    trace: bool = False,
    ranks: bool = False,
    sync: bool = False,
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
    ``--packing``, ``--input-width``, ``--trace``, ``--ranks``, ``--sync``, ...);
    ``command`` is the command line
    the set records, by default the tool's command that makes this set
    (``VectorSet.command`` reads it back).

    Raises SetError (``status`` 1 or 2, as the tool's exit status) with the
    tool's message; then nothing is left and an earlier set is as it was.
    With ``fail_on_wrap`` a wrapped frame raises WrapError after the set is
    in place. A set whose estimated size is past the free space of its disk
    raises SetError (status 1) before anything is written, unless
    ``force_size``.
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
        fail_on_wrap=fail_on_wrap, force_size=force_size, report=report, report_frame=report_frame, sweep=sweep,
        sweep_frames=sweep_frames, accuracy=accuracy, sync=sync,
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
    r.force_size = bool(force_size)
    r.report = os.fspath(report) if report is not None else ""
    r.report_frame_given = report_frame is not None
    r.report_frame = whole_number("report_frame", report_frame or 0, usage)
    r.sweep, r.sweep_frames, r.accuracy = bool(sweep), whole_number("sweep_frames", sweep_frames, usage), bool(accuracy)
    r.trace, r.ranks, r.sync = bool(trace), bool(ranks), bool(sync)
    r.arguments = list(command) if command is not None else _tool_command(out, stimulus, input_name, options)
    status, messages = _core.write_set(r, description.as_dict(), re, im)
    text = "\n".join(messages)
    if status == _core.batch_statuses["wrapped"]:
        raise WrapError(text, status)
    if status != 0:
        raise SetError(text, status)
    # Just written, with its manifest: not hashed again.
    return VectorSet(out, notes=list(messages), check=False)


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
    """A word that differs: its frame and bin (the position, for a rank's
    words; 0 for an exponent), both words (re, im; an exponent and 0), and
    the dump it is in (``"output"``, ``"rank 1"``, ``"before the
    reordering"``, ``"exponents"``)."""

    frame: int
    bin: int
    actual: Tuple[int, int]
    expected: Tuple[int, int]
    stage: str = "output"


@dataclasses.dataclass(frozen=True)
class Comparison:
    """An RTL result against a set. True when every word matches; ``str()``
    is the report. ``status`` is fft-compare's exit status: 0 every word
    matches, 1 a word differs or a dump is short or long, 2 nothing could be
    compared (then ``report`` says why). ``first`` is the first difference
    in simulation time (None when every word there matches);
    ``words_differing`` and ``frames_differing`` count the differing words
    of every dump and the frames with any."""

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
            if np.any(np.abs(z.real) >= 2.0 ** 63) or np.any(np.abs(z.imag) >= 2.0 ** 63):
                raise FrameError("complex words beyond 64-bit parts cannot be words of a set")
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
    return _whole_words(re, "result"), _whole_words(im, "result")


def _whole_words(words: Any, what: str) -> np.ndarray:
    """Integer words as int64, whole: nothing is cut to a width, so a word
    that does not fit the set's parts differs from every word of it."""
    w = np.asarray(words)
    if not np.issubdtype(w.dtype, np.integer):
        raise FrameError("the %s must be integer words" % what)
    if w.dtype == np.uint64 and w.size and int(w.max()) >= 1 << 63:
        raise FrameError("the %s holds words of 2^63 or more, beyond 64-bit two's complement" % what)
    return np.ascontiguousarray(w, np.int64)


def _comparison(c: Dict[str, Any]) -> Comparison:
    """The comparison's result as Python holds it."""
    first = c["first"]
    mismatch = None
    if first is not None:
        dump, expected = first["dump"], first["expected"]
        mismatch = Mismatch(int(first["frame"]), int(first["place"]), (int(dump[0]), int(dump[1])),
                            (int(expected[0]), int(expected[1])), str(first["stage"]))
    report = (c["report"] + c["error"]).rstrip("\n")
    return Comparison(int(c["status"]), report, mismatch, int(c["differing_words"]), int(c["differing_frames"]))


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

    Reading a set checks every file against its manifest (manifest.json):
    a file changed after the set was written raises SetError naming it
    ("the set DIR is damaged: output.hex: sha256 differs from the
    manifest"). A set of an earlier release has no manifest and is read as
    before.
    """

    def __init__(self, path: PathLike, notes: Optional[List[str]] = None, *, check: bool = True) -> None:
        self.path = os.fspath(path)
        self.notes = notes or []
        # The fields the reading needs, each checked for its type by the
        # comparison's own reader (SetError naming the field); the dict
        # beside them for everything else the summary says.
        self._info = _core.set_info(self.path, check)
        try:
            with open(os.path.join(self.path, "summary.json"), encoding="utf-8") as f:
                self.summary = json.load(f)
        except (OSError, ValueError) as e:
            raise SetError("%s is no vector set: its summary.json cannot be read (%s)" % (self.path, e)) from None

    def __repr__(self) -> str:
        return "<VectorSet %s: %d frames of %d points>" % (self.path, self.frames, self.points)

    @property
    def points(self) -> int:
        return int(self._info["points"])

    @property
    def frames(self) -> int:
        return int(self._info["frames"])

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
        return str(self._info["packing"])

    @property
    def command(self) -> List[str]:
        arguments = self.summary.get("arguments", [])
        if not isinstance(arguments, list) or not all(isinstance(a, str) for a in arguments):
            raise SetError("%s/summary.json: \"arguments\" is no list of strings" % self.path)
        return list(arguments)

    @functools.cached_property
    def _output(self) -> Tuple[np.ndarray, np.ndarray]:
        return _core.set_words(self.path, "output")

    @functools.cached_property
    def _input(self) -> Tuple[np.ndarray, np.ndarray]:
        return _core.set_words(self.path, "input")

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
            raise SetError("%s has no frames.jsonl (its formats: %s)" % (self.path, ",".join(self._info["formats"])))
        with open(path, encoding="utf-8") as f:
            for number, line in enumerate(f, 1):
                try:
                    record = json.loads(line)
                except ValueError as e:
                    raise SetError("%s, line %d: not a JSON record (%s)" % (path, number, e)) from None
                if not isinstance(record, dict):
                    raise SetError("%s, line %d: not a JSON object" % (path, number))
                yield record

    def compare(self, actual: Any = None, im: Any = None, *, dump: Optional[PathLike] = None,
                dump_im: Optional[PathLike] = None, ranks: Optional[PathLike] = None,
                reversed: Optional[PathLike] = None, reversed_im: Optional[PathLike] = None,
                exponents: Any = None, no_exponents: bool = False, wraps: Any = None,
                frames: Optional[int] = None, first_frame: Optional[int] = None) -> Comparison:
        """An RTL result against the set, in one call, by fft-compare's own
        comparison, with its report and status.

        Dumps: ``dump`` (the bins, in the layout of output.hex; ``dump_im``
        with the split packing), ``ranks`` (the prefix of the rank dumps),
        ``reversed``, ``exponents`` (each frame's exponent, for a set of
        block floating point), ``wraps`` (each frame's overflow flag, against
        the records of frames.jsonl); ``frames``: the dumps hold only the
        first frames of the set. Or ``actual`` (and ``im``): the result's
        words as arrays of shape (frames, N) or flat, (re, im) or complex, or
        a Frames of :func:`transform` (its exponents and, where the set has
        frames.jsonl, its wrapped flags too), with ``exponents`` and
        ``wraps`` arrays of one value a frame; compared whole, as a dump of
        them would be: ``first_frame`` None, they are every frame of the set;
        an int, they are the set's frames from that one on (a bench's frame
        at a time). A set of block floating point needs the exponents, or
        ``no_exponents=True`` to compare the words alone.
        """
        options = dict(no_exponents=bool(no_exponents))
        count = 0 if frames is None else whole_number("frames", frames, FrameError, 1)
        start = 0 if first_frame is None else whole_number("first_frame", first_frame, FrameError)
        if dump is not None or ranks is not None or reversed is not None or (
                actual is None and (exponents is not None or wraps is not None)):
            if actual is not None:
                raise FrameError("give the result as arrays or as dumps, not both")
            for key, value in (("output", dump), ("output_im", dump_im), ("ranks", ranks), ("reversed", reversed),
                               ("reversed_im", reversed_im), ("exponents", exponents), ("wraps", wraps)):
                if value is not None:
                    options[key] = os.fspath(value)
            return _comparison(_core.compare(self.path, options, None, None, None, None, 0, count))
        if isinstance(actual, Frames):
            if exponents is None and self._info["exponents"] and not no_exponents:
                exponents = actual.exponent
            if wraps is None and self._info["records"]:
                wraps = actual.wrapped
            actual, im = (actual.re, actual.im), None
        re, im = _actual_words(actual, im, self.points)
        per_frame = []
        for name, values in (("exponents", exponents), ("wraps", wraps)):
            v = None if values is None else _whole_words(np.asarray(values).astype(np.int64)
                                                         if np.asarray(values).dtype == bool else values, name)
            if v is not None and (v.ndim != 1 or v.size != len(re)):
                raise FrameError("%s: one a frame, %d for %d frames of words" % (name, v.size, len(re)))
            per_frame.append(v)
        if first_frame is not None:
            count = len(re)
            if count == 0:
                raise FrameError("no frames to compare")
        return _comparison(_core.compare(self.path, options, re, im, per_frame[0], per_frame[1], start, count))

    def check(self, actual: Any = None, im: Any = None, **where: Any) -> Comparison:
        """``compare(...)``, raising MismatchError (an AssertionError) on any difference."""
        return self.compare(actual, im, **where).check()


def read_set(path: PathLike) -> VectorSet:
    """The vector set in the directory ``path``."""
    return VectorSet(path)


def compare(expected: Union[VectorSet, PathLike], actual: Any = None, im: Any = None, **where: Any) -> Comparison:
    """An RTL result against a set (a VectorSet or its directory); see VectorSet.compare."""
    s = expected if isinstance(expected, VectorSet) else VectorSet(expected)
    return s.compare(actual, im, **where)
