"""The datapath description and the plan built from it.

The fields of :class:`Datapath` come from the model's own table of the
description (``fftmodel._core.datapath_fields()``), and every description is
checked by the model's own check: a Python description cannot hold a field,
a default or a rule that the C++ one does not.
"""

from __future__ import annotations

import dataclasses
import functools
from typing import Any, Mapping, Optional, Union

import numpy as np

from . import _core
from ._errors import DatapathError

_FIELDS = [tuple(f) for f in _core.datapath_fields()]  # (name, annotation, default, description)
FIELD_NAMES = tuple(f[0] for f in _FIELDS)


def _post_init(self: Any) -> None:
    # The model's check and its normal form of each value.
    checked = _core.check_datapath({name: getattr(self, name) for name in FIELD_NAMES})
    for name, value in checked.items():
        object.__setattr__(self, name, value)


def _as_dict(self: Any) -> dict:
    """The fields as a dict (the keyword arguments that make this description)."""
    return {name: getattr(self, name) for name in FIELD_NAMES}


_DOC = "A datapath description: a frozen value, checked by the model when it is made.\n\nFields:\n" + "".join(
    "    %s (%s, default %r): %s\n" % (n, t, d, doc) for n, t, d, doc in _FIELDS
) + (
    "\nAn invalid value raises DatapathError naming the field. Make a changed copy with\n"
    "dataclasses.replace(d, points=64) or d.replace(points=64)."
)

Datapath = dataclasses.make_dataclass(
    "Datapath",
    [(n, t, dataclasses.field(default=d, metadata={"doc": doc})) for n, t, d, doc in _FIELDS],
    frozen=True,
    namespace={
        "__post_init__": _post_init,
        "as_dict": _as_dict,
        "replace": lambda self, **fields: dataclasses.replace(self, **fields),
        "__doc__": _DOC,
    },
)
Datapath.__module__ = __name__

DatapathLike = Union["Datapath", Mapping[str, Any], None]


def resolve(datapath: DatapathLike = None, fields: Optional[Mapping[str, Any]] = None) -> "Datapath":
    """The description of ``datapath`` (a Datapath, a mapping of fields, or
    None for the defaults) with ``fields`` put over it.

    A name that is no field raises DatapathError naming it.
    """
    merged: dict = {}
    if isinstance(datapath, Datapath):
        merged = datapath.as_dict()
    elif datapath is not None:
        merged = dict(datapath)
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

    def __reduce__(self):  # plans travel to other processes as their description
        return (Plan, (self.datapath,))

    def __repr__(self) -> str:
        return "Plan(%r)" % (self.datapath,)

    @property
    def points(self) -> int:
        """N, samples and bins a frame."""
        return self._plan.points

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

    def transform(self, samples: Any, im: Any = None, *, butterfly_wraps: bool = False) -> "Frames":
        """Many frames through this plan at once; see :func:`fftmodel.transform`."""
        from .frames import run_plan

        return run_plan(self, samples, im, butterfly_wraps)


@functools.lru_cache(maxsize=64)
def _cached_plan(datapath: "Datapath") -> Plan:
    return Plan(datapath)


def plan_for(datapath: DatapathLike = None, **fields: Any) -> Plan:
    """The plan of a description, built once and kept for the next call."""
    return _cached_plan(resolve(datapath, fields))
