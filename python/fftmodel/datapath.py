"""The datapath description and the plan built from it.

The fields of :class:`Datapath` are those of the model's own table of the
description (``fftmodel._core.datapath_fields()``: names, annotations,
defaults and descriptions; a test holds the class to it), and every
description is converted and checked by the model's own code: a Python
description cannot hold a value or a rule that the C++ one does not.
"""

from __future__ import annotations

import dataclasses
import functools
import os
from typing import TYPE_CHECKING, Any, Dict, Mapping, Optional, Tuple, Union

import numpy as np

from . import _core
from ._errors import DatapathError, shown

if TYPE_CHECKING:
    from .frames import Frames

_FIELDS = [tuple(f) for f in _core.datapath_fields()]  # (name, annotation, default, description)
FIELD_NAMES = tuple(f[0] for f in _FIELDS)


@dataclasses.dataclass(frozen=True)
class Datapath:
    # The fields as type checkers see them; their names, annotations and
    # defaults are the model's table's (a test holds them to it), and the
    # value of each is the model's normal form after its check.
    points: int = 16
    input_bits: int = 16
    phase_bits: int = 16
    adder_bits: int = 0
    multiplier_bits: int = 0
    scaling: Union[str, Tuple[int, ...]] = "halve"
    rounding: str = "truncate"
    overflow: str = "wrap"
    product: str = "3-multiply"
    direction: str = "forward"
    order: str = "natural"

    def __post_init__(self) -> None:
        # The model's check and its normal form of each value.
        checked = _core.check_datapath({name: getattr(self, name) for name in FIELD_NAMES})
        for name, value in checked.items():
            object.__setattr__(self, name, value)

    def as_dict(self) -> Dict[str, Any]:
        """The fields as a dict (the keyword arguments that make this description)."""
        return {name: getattr(self, name) for name in FIELD_NAMES}

    def replace(self, **fields: Any) -> "Datapath":
        """A copy with these fields changed, checked again."""
        return dataclasses.replace(self, **fields)

    def changed(self) -> Dict[str, Any]:
        """The fields that differ from the default datapath's."""
        default = Datapath()
        return {name: value for name, value in self.as_dict().items() if getattr(default, name) != value}

    def toml(self) -> str:
        """The description as the model's configuration file (``fft-vectors
        --config FILE``): every field, with the register widths that follow
        as comments; read back it is the same description."""
        return _core.datapath_toml(self.as_dict())

    @classmethod
    def from_toml(cls, text: str, source: str = "<text>", **fields: Any) -> "Datapath":
        """The description a configuration file's text gives (its
        ``[datapath]`` table read by the model's own reader, each field over
        the default), with the keyword ``fields`` over it, as a tool's
        options go over its ``--config`` file; checked as a whole. A fault
        raises DatapathError naming the field (and ``source`` and the line
        where the file set it)."""
        return cls(**_core.read_datapath_toml(text, source, dict(fields)))

    @classmethod
    def from_file(cls, path: "Union[str, os.PathLike[str]]", **fields: Any) -> "Datapath":
        """The description of a configuration file (read by the model, as the
        tools' ``--config`` reads it); see :meth:`from_toml`."""
        return cls(**_core.read_datapath_file(os.fspath(path), dict(fields)))


Datapath.__doc__ = (
    "A datapath description: a frozen value, checked by the model when it is made.\n\nFields:\n"
    + "".join("    %s (%s, default %r): %s\n" % (n, t, d, doc) for n, t, d, doc in _FIELDS)
    + "\nThe default is the console program's 16-point datapath. An invalid value raises\n"
    "DatapathError naming the field. Make a changed copy with dataclasses.replace(d, points=64)\n"
    "or d.replace(points=64); Datapath.from_file(path) reads a configuration file, d.toml() writes one."
)

DatapathLike = Union["Datapath", Mapping[str, Any], None]


def resolve(datapath: DatapathLike = None, fields: Optional[Mapping[str, Any]] = None) -> "Datapath":
    """The description of ``datapath`` (a Datapath, a mapping of fields, or
    None for the defaults) with ``fields`` put over it.

    A name that is no field raises DatapathError naming it.
    """
    if isinstance(datapath, Datapath) and not fields:
        return datapath  # checked when it was made, and frozen
    merged: Dict[str, Any] = {}
    if isinstance(datapath, Datapath):
        merged = datapath.as_dict()
    elif isinstance(datapath, Mapping):
        merged = dict(datapath)
    elif datapath is not None:
        raise DatapathError(
            "datapath: %s is no description: give a Datapath, a mapping of its fields or None (the default), and "
            "a field as a keyword (points=64, scaling=\"halve\")" % shown(datapath))
    merged.update(fields or {})
    for name in merged:
        if name not in FIELD_NAMES:
            raise DatapathError(
                "%s: no field of the datapath of that name; the fields are %s" % (name, ", ".join(FIELD_NAMES)),
                name,
            )
    return Datapath(**merged)


class Plan:
    """A datapath description built once into a plan: the phase-factor
    table, the butterfly schedule and the reordering, checked against the
    model of the output address generator. A plan is only read after it is
    built, so threads may share it.

    >>> plan = Plan(points=64)
    >>> plan.ranks, plan.butterflies
    (3, 48)
    """

    def __init__(self, datapath: DatapathLike = None, **fields: Any) -> None:
        self.datapath = resolve(datapath, fields)
        self._plan = _core.Plan(self.datapath.as_dict())

    def __reduce__(self) -> Tuple[type, Tuple["Datapath"]]:  # plans travel to other processes as their description
        return (Plan, (self.datapath,))

    def __repr__(self) -> str:
        return "Plan(%r)" % (self.datapath,)

    @property
    def points(self) -> int:
        """N, samples and bins a frame."""
        return self._plan.points

    @property
    def formats(self) -> Dict[str, Optional[int]]:
        """The words the plan takes and gives: ``input_bits`` and
        ``fraction_bits`` (samples and spectrum are Q.F words, word / 2^F),
        ``phase_bits``, ``phase_fraction_bits``, ``adder_bits`` (the adders
        and the output words), ``multiplier_bits``, ``word_bits`` (32: int32
        arrays; 64: int64) and ``exponent`` (output * 2^exponent is the DFT;
        None under block floating point, where each frame has its own)."""
        return dict(self._plan.formats)

    @property
    def word_bits(self) -> int:
        """32 or 64: the integer arrays of words this plan takes and gives."""
        return int(self._plan.formats["word_bits"])

    @property
    def fraction_bits(self) -> int:
        """F of the Q.F input and output words."""
        return int(self._plan.formats["fraction_bits"])

    @property
    def ranks(self) -> int:
        """log4 N ranks of butterflies."""
        return self._plan.ranks

    @property
    def butterflies(self) -> int:
        """Every butterfly of a frame: N / 4 a rank, in log4 N ranks."""
        return self._plan.butterflies

    @property
    def phase_words(self) -> np.ndarray:
        """The phase-factor table W_N^0 .. W_N^(N-1): int32 (N, 2), (re, im) words, W^0's real part 32768."""
        return self._plan.phase_words

    @property
    def schedule(self) -> np.ndarray:
        """Every butterfly in the order it runs: uint32 (butterflies * ranks, 4): i0, stride, twiddle, rank."""
        return self._plan.schedule

    @property
    def permutation(self) -> np.ndarray:
        """Natural-order bin k is position permutation[k] of the butterflies' output (base-4 digit reversal)."""
        return self._plan.permutation

    def transform(self, samples: Any, im: Any = None, *, axis: int = -1, butterfly_wraps: bool = False) -> "Frames":
        """Many frames through this plan at once, each of N samples along
        ``axis``; see :func:`fftmodel.transform`."""
        from .frames import run_plan

        return run_plan(self, samples, im, butterfly_wraps, axis)


@functools.lru_cache(maxsize=64)
def _cached_plan(datapath: "Datapath") -> Plan:
    return Plan(datapath)


def plan_for(datapath: DatapathLike = None, **fields: Any) -> Plan:
    """The plan of a description, built once and kept for the next call."""
    return _cached_plan(resolve(datapath, fields))
