"""The exceptions of fftmodel. The extension raises them by name; the
checks of numbers below raise them for the package's own arguments."""

from __future__ import annotations

import math
import numbers
from typing import Callable, Optional


class DatapathError(ValueError):
    """A datapath description the model cannot build.

    ``field`` names the field at fault (``"points"``; None for a
    configuration file that is no TOML or names no field); the message is the
    one every front end of the model gives, e.g.
    ``points: 48 is not a power of 4 from 16 to 4096``.
    """

    def __init__(self, message: str, field: Optional[str] = None) -> None:
        super().__init__(message)
        self.message = message
        self.field = field


class FrameError(ValueError):
    """Frames the model cannot take: a wrong shape, a value out of range."""


class StimulusError(ValueError):
    """A stimulus that does not exist, or an amplitude out of range."""


class SetError(RuntimeError):
    """A vector set that could not be written or read.

    ``status`` is the batch tool's exit status for the same fault: 1 bad
    data or a file that could not be read or written, 2 a usage error.
    Nothing of a failed write is left; an earlier set is as it was.
    """

    def __init__(self, message: str, status: int = 1) -> None:
        super().__init__(message)
        self.message = message
        self.status = status


class WrapError(SetError):
    """``fail_on_wrap=True`` and a frame wrapped: the set is in place (status 3)."""


class MismatchError(AssertionError):
    """An RTL result that differs from the model's set; the message names the first word."""

    def __init__(self, comparison: object) -> None:
        super().__init__(str(comparison))
        self.comparison = comparison


def shown(value: object) -> str:
    """A value as a message shows it: its repr, cut after 32 characters when
    it is long; its type where it has none to show (an int of more digits
    than the interpreter converts)."""
    try:
        text = repr(value)
    except Exception:
        return "a value of type " + type(value).__name__
    return text if len(text) <= 40 else "%s... (%d characters)" % (text[:32], len(text))


def whole_number(name: str, value: object, error: Callable[[str], Exception], lo: int = 0,
                 hi: int = 2**64 - 1) -> int:
    """``value`` as an int: any integral number (int, numpy's integers, not
    bool) from ``lo`` to ``hi``; otherwise ``error(message)`` is raised, the
    message naming ``name``."""
    if not isinstance(value, numbers.Integral) or isinstance(value, bool):
        raise error("%s: %s is not a whole number" % (name, shown(value)))
    v = int(value)
    if not lo <= v <= hi:
        raise error("%s: %s is outside %d to %d" % (name, shown(v), lo, hi))
    return v


def real_number(name: str, value: object, error: Callable[[str], Exception], lo: float, hi: float) -> float:
    """``value`` as a float: a finite real number (int, float, numpy's, not
    bool) from ``lo`` to ``hi``; otherwise ``error(message)``."""
    if not isinstance(value, numbers.Real) or isinstance(value, bool):
        raise error("%s: %s is not a number" % (name, shown(value)))
    v = float(value)
    if not (math.isfinite(v) and lo <= v <= hi):
        raise error("%s: %s is outside %g to %g" % (name, shown(value), lo, hi))
    return v
