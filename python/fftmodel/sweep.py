"""Design-space sweeps (configurations x stimuli x frames) as tasks on Dask
distributed.

Each task is a pure function of its inputs: a datapath description, a
stimulus (kind, seed, amplitude) and a block of frame indices. The stimulus
generator gives every frame from its index alone, so a block is the same
frames on any worker, and the results are put together in block order: the
sweep's result is the same whatever the number of workers and the order in
which tasks finish. Results come back to the caller as each task finishes
and are let go on the cluster: a worker lost mid-sweep costs only its work
that had not reached the caller (the task it was running, and a result it
had just finished that was still on its way), which the scheduler runs
again elsewhere.

>>> from fftmodel.sweep import sweep, Stimulus
>>> result = sweep([{"points": 16}], [Stimulus("random", 0.5)], frames=20000)   # doctest: +SKIP
>>> print(result.table())                                                       # doctest: +SKIP
"""

from __future__ import annotations

import dataclasses
import hashlib
import os
from typing import TYPE_CHECKING, Any, Callable, Dict, List, Mapping, Optional, Sequence, Tuple, Union

import numpy as np

if TYPE_CHECKING:
    import distributed

from .datapath import Datapath, DatapathLike, plan_for, resolve
from ._errors import StimulusError, real_number, shown, whole_number
from .frames import STIMULUS_KINDS, accuracy, stimulus as make_stimulus

DEFAULT_FRAMES_PER_TASK = 20000

TaskKey = Tuple[int, int, int]  # (datapath, stimulus, block)


@dataclasses.dataclass(frozen=True)
class Stimulus:
    """One stimulus of a sweep: the batch tool's ``kind`` at ``amplitude``,
    from ``seed`` (None: the sweep's seed)."""

    kind: str = "random"
    amplitude: float = 1.0
    seed: Optional[int] = None


StimulusLike = Union[Stimulus, str, Mapping[str, Any]]


def _stimulus(s: StimulusLike, seed: int) -> Stimulus:
    # Checked here, before any task: a fault would otherwise surface in a
    # worker, perhaps on another machine.
    if isinstance(s, str):
        s = Stimulus(s)
    elif isinstance(s, Mapping):
        s = Stimulus(**dict(s))
    elif not isinstance(s, Stimulus):
        raise StimulusError("%s is no stimulus: a kind's name, a Stimulus or a mapping of its fields" % shown(s))
    if not isinstance(s.kind, str) or s.kind not in STIMULUS_KINDS:
        raise StimulusError("kind: %s is no stimulus; the kinds are %s" % (shown(s.kind), ", ".join(STIMULUS_KINDS)))
    return dataclasses.replace(s, seed=whole_number("seed", seed if s.seed is None else s.seed, StimulusError),
                               amplitude=real_number("amplitude", s.amplitude, StimulusError, 0.0, 16.0))


def run_block(datapath: Mapping[str, Any], kind: str, seed: int, amplitude: float, first: int,
              count: int) -> Dict[str, Any]:
    """One task: frames ``first`` .. ``first + count - 1`` of the stimulus
    through the datapath. Returns the per-frame figures (float64 arrays, the
    fixed-point image's; NaN where the frame wrapped), the wraps, and a
    digest of every output word and image."""
    plan = plan_for(datapath)
    frames = plan.transform(make_stimulus(kind, count, seed=seed, amplitude=amplitude, first=first,
                                          points=plan.points).samples)
    digest = hashlib.sha256()
    for a in (frames.re, frames.im, frames.image, frames.adder_wraps, frames.multiplier_wraps):
        digest.update(np.ascontiguousarray(a).tobytes())
    out = {
        "first": first,
        "wrapped": frames.wrapped,
        "adder_wraps": frames.adder_wraps.astype(np.uint64),
        "multiplier_wraps": frames.multiplier_wraps.astype(np.uint64),
        "digest": digest.hexdigest(),
    }
    figures = accuracy(frames)
    keep = ~frames.wrapped
    out["sqnr_db"] = np.where(keep, figures.fixed.sqnr_db, np.nan)
    out["max_error_lsb"] = np.where(keep, figures.fixed.max_error_lsb, np.nan)
    out["bias_lsb"] = np.where(keep, (figures.fixed.bias_re_lsb + figures.fixed.bias_im_lsb) / 2, np.nan)
    out["float_sqnr_db"] = np.where(keep, figures.float.sqnr_db, np.nan)
    return out


@dataclasses.dataclass(frozen=True, eq=False)
class Point:
    """One configuration on one stimulus: its figures over the sweep's
    frames. SQNR and errors are of the fixed-point image over the frames
    that did not wrap (NaN where there are none)."""

    datapath: Datapath
    stimulus: Stimulus
    frames: int
    frames_wrapped: int
    adder_wraps: int
    multiplier_wraps: int
    sqnr_db: np.ndarray        # per frame, NaN where it wrapped
    max_error_lsb: np.ndarray
    bias_lsb: np.ndarray
    float_sqnr_db: np.ndarray
    digest: str                # of every output word, image and wrap count, in frame order

    @property
    def wrap_fraction(self) -> float:
        return self.frames_wrapped / self.frames if self.frames else 0.0

    def median_sqnr_db(self) -> float:
        return _over_kept(self.sqnr_db, np.median)

    def min_sqnr_db(self) -> float:
        return _over_kept(self.sqnr_db, np.min)

    def worst_error_lsb(self) -> float:
        return _over_kept(self.max_error_lsb, np.max)

    def mean_bias_lsb(self) -> float:
        return _over_kept(self.bias_lsb, np.mean)


def _over_kept(values: np.ndarray, reduce: Callable[[np.ndarray], Any]) -> float:
    """reduce over the frames that did not wrap (NaN marks a wrapped frame);
    NaN when none is left."""
    v = values[~np.isnan(values)]
    return float(reduce(v)) if v.size else float("nan")


@dataclasses.dataclass(frozen=True, eq=False)
class SweepResult:
    """Every point of a sweep, configurations outer, stimuli inner."""

    points: List[Point]
    stimuli: int
    tasks: int

    def point(self, datapath: int, stimulus: int) -> Point:
        """The point of the datapath and stimulus of these indices."""
        return self.points[datapath * self.stimuli + stimulus]

    def table(self) -> str:
        """One line a point: the datapath, the stimulus, wraps and figures."""
        head = "%-28s %-22s %8s %9s %10s %10s %10s" % ("datapath", "stimulus", "frames", "wrapped", "SQNR med",
                                                        "SQNR min", "max err")
        rows = [head]
        for p in self.points:
            fields = ", ".join("%s=%r" % kv for kv in p.datapath.changed().items()) or "default"
            rows.append("%-28s %-22s %8d %8.2f%% %10.2f %10.2f %10.2f" % (
                fields, "%s a=%g s=%s" % (p.stimulus.kind, p.stimulus.amplitude, p.stimulus.seed), p.frames,
                100 * p.wrap_fraction, p.median_sqnr_db(), p.min_sqnr_db(), p.worst_error_lsb()))
        return "\n".join(rows)

    def same_as(self, other: "SweepResult") -> bool:
        """Every output word and every figure equal, point by point."""
        if len(self.points) != len(other.points):
            return False
        for a, b in zip(self.points, other.points):
            if (a.datapath, a.stimulus, a.digest) != (b.datapath, b.stimulus, b.digest):
                return False
            for name in ("sqnr_db", "max_error_lsb", "bias_lsb", "float_sqnr_db"):
                if not np.array_equal(getattr(a, name), getattr(b, name), equal_nan=True):
                    return False
        return True


def _blocks(frames: int, per_task: int) -> List[Tuple[int, int]]:
    return [(first, min(per_task, frames - first)) for first in range(0, frames, per_task)]


def _package_path() -> str:
    return os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def local_cluster(workers: Optional[int] = None, **kwargs: Any) -> "distributed.LocalCluster":
    """A Dask LocalCluster of ``workers`` processes (default: one a core), one
    thread each, whose workers import this copy of fftmodel."""
    from distributed import LocalCluster

    env = dict(kwargs.pop("env", {}))
    path = os.environ.get("PYTHONPATH", "")
    env.setdefault("PYTHONPATH", _package_path() + (os.pathsep + path if path else ""))
    return LocalCluster(n_workers=workers or os.cpu_count() or 1, threads_per_worker=1, processes=True,
                        dashboard_address=None, env=env, **kwargs)


def upload_module(client: "distributed.Client") -> None:
    """Sends this copy of fftmodel (its Python files and its compiled part)
    to every worker of the client's cluster, now and as workers join: each
    worker's nanny unpacks it into the worker's folder, puts it first on the
    worker's path and restarts the worker. The workers need the Python
    version and the numpy this copy was built for, and a nanny (the default
    of ``dask worker``). ``client.upload_file`` cannot do this: Python
    imports what it sends from the archive, where a compiled module cannot
    be loaded."""
    import shutil
    import tempfile

    from distributed.diagnostics.plugin import UploadDirectory

    from ._core import __version__

    package = os.path.dirname(os.path.abspath(__file__))
    with tempfile.TemporaryDirectory(prefix="fftmodel-upload-") as d:
        # The folder's name is the one the workers put on their path.
        folder = os.path.join(d, "fftmodel-" + __version__)
        shutil.copytree(package, os.path.join(folder, "fftmodel"),
                        ignore=shutil.ignore_patterns("__pycache__", "*.pyc"))
        plugin = UploadDirectory(folder, restart=True, update_path=True)  # read whole here
    client.register_worker_plugin(plugin, nanny=True)


def sweep(
    datapaths: Sequence[DatapathLike],
    stimuli: Sequence[StimulusLike],
    frames: int,
    *,
    seed: int = 1,
    frames_per_task: int = DEFAULT_FRAMES_PER_TASK,
    scheduler: Any = None,
    workers: Optional[int] = None,
    progress: Optional[Callable[[int, int], None]] = None,
    task: Callable[..., Dict[str, Any]] = run_block,
) -> SweepResult:
    """Runs every datapath on every stimulus over ``frames`` frames.

    The work is cut into tasks of ``frames_per_task`` frames. Where it runs:

    - ``scheduler=None``: a LocalCluster of ``workers`` processes on this
      machine (default: one a core), started and stopped here;
    - ``scheduler="tcp://host:8786"``: an existing cluster (its workers need
      fftmodel importable), or a ``distributed.Client`` to use as it is;
    - ``workers=0``: every task in this process, one after another, no Dask.

    ``progress(done, total)`` is called as tasks finish. ``task`` runs a
    block (``run_block``, or a function that calls it, to watch the work).
    The result is the same in every case.
    """
    configs = [resolve(d) for d in datapaths]
    specs = [_stimulus(s, seed) for s in stimuli]
    if frames < 1 or frames_per_task < 1:
        raise ValueError("frames and frames_per_task must be at least 1")
    blocks = _blocks(int(frames), int(frames_per_task))
    tasks = [(i, j, b) for i in range(len(configs)) for j in range(len(specs)) for b in range(len(blocks))]
    args = {t: (configs[t[0]].as_dict(), specs[t[1]].kind, specs[t[1]].seed, specs[t[1]].amplitude) + blocks[t[2]]
            for t in tasks}
    results: Dict[TaskKey, Dict[str, Any]] = {}

    if workers == 0 and scheduler is None:
        for k, t in enumerate(tasks):
            results[t] = task(*args[t])
            if progress:
                progress(k + 1, len(tasks))
    else:
        _run_distributed(task, tasks, args, results, scheduler, workers, progress)

    points = []
    for i, config in enumerate(configs):
        for j, spec in enumerate(specs):
            parts = [results[(i, j, b)] for b in range(len(blocks))]
            digest = hashlib.sha256("".join(p["digest"] for p in parts).encode()).hexdigest()
            cat = {name: np.concatenate([p[name] for p in parts])
                   for name in ("wrapped", "adder_wraps", "multiplier_wraps", "sqnr_db", "max_error_lsb",
                                "bias_lsb", "float_sqnr_db")}
            points.append(Point(config, spec, int(frames), int(cat["wrapped"].sum()), int(cat["adder_wraps"].sum()),
                                int(cat["multiplier_wraps"].sum()), cat["sqnr_db"], cat["max_error_lsb"],
                                cat["bias_lsb"], cat["float_sqnr_db"], digest))
    return SweepResult(points, len(specs), len(tasks))


def _run_distributed(task: Callable[..., Dict[str, Any]], tasks: List[TaskKey], args: Mapping[TaskKey, Tuple[Any, ...]],
                     results: Dict[TaskKey, Dict[str, Any]], scheduler: Any, workers: Optional[int],
                     progress: Optional[Callable[[int, int], None]]) -> None:
    from distributed import Client, as_completed

    own_cluster = None
    if isinstance(scheduler, Client):
        client, own_client = scheduler, False
    else:
        if scheduler is None:
            own_cluster = local_cluster(workers)
            client = Client(own_cluster)
        else:
            client = Client(scheduler)
        own_client = True
    try:
        futures = {}
        for t in tasks:
            key = "fftmodel-sweep-%d-%d-%d-%s" % (t + (hashlib.sha1(repr(args[t]).encode()).hexdigest()[:12],))
            futures[client.submit(task, *args[t], key=key, pure=False)] = t
        done = 0
        # Gathered as each finishes, in the background, and let go on the
        # cluster: a worker lost later costs nothing that has arrived.
        for future, value in as_completed(list(futures), with_results=True):
            results[futures.pop(future)] = value
            future.release()
            done += 1
            if progress:
                progress(done, len(tasks))
    finally:
        if own_client:
            client.close()
        if own_cluster is not None:
            own_cluster.close()
