"""The exceptions of fftmodel. The extension raises them by name."""

from __future__ import annotations

from typing import Optional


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
