#!/usr/bin/env python3
"""A design-space sweep on Dask distributed: three datapaths on two stimuli,
cut into tasks that the workers of a cluster run, and the table of what they
found.

    PYTHONPATH=build/python /usr/bin/python3 examples/sweep_on_dask.py

Where it runs:

- by default on a LocalCluster of ``--workers`` worker processes on this
  machine, started and stopped here;
- ``--scheduler tcp://HOST:8786`` on a running cluster, for example one
  started with ``dask scheduler`` on one machine and ``dask worker
  tcp://HOST:8786`` on each of the others (older releases name them
  ``dask-scheduler`` and ``dask-worker``).

The workers need fftmodel, built for their Python (the same version as here
for --upload), beside numpy:

- a wheel: ``python3 -m build --no-isolation --wheel`` in the source tree,
  then ``pip install --no-index --no-build-isolation dist/fftmodel-*.whl``
  into each worker's environment (a venv made with ``--system-site-packages``
  sees Debian's numpy and Dask);
- an environment the workers share: a venv on a shared file system, or
  ``PYTHONPATH`` at a build tree's ``build/python`` when the workers start;
- ``--upload``: the module is sent from here to each worker, which unpacks
  it into its own folder (fftmodel.sweep.upload_module: a Dask nanny plugin
  that also reaches workers that join later). ``client.upload_file`` is not
  enough: it sends a .py, .egg or .zip that Python imports from the
  archive, and Python cannot load the compiled part of fftmodel from an
  archive.

The script keeps its work under ``if __name__ == "__main__"``: Dask's worker
processes import the main module of the process that starts them, and
without the guard each of them would start a cluster of its own again.
"""

import argparse
import sys
import time

import fftmodel
from fftmodel.sweep import Stimulus, local_cluster, sweep, upload_module

DATAPATHS = [
    fftmodel.Datapath(points=64),
    fftmodel.Datapath(points=64, rounding="convergent"),
    fftmodel.Datapath(points=64, input_bits=18, phase_bits=18, rounding="convergent"),
]
STIMULI = [Stimulus("random", 0.5), Stimulus("tone", 0.5)]


class Progress:
    """Tasks done, on one line of a terminal, else a line every tenth."""

    def __init__(self) -> None:
        self.start = time.monotonic()
        self.shown = -1
        self.tty = sys.stderr.isatty()

    def __call__(self, done: int, total: int) -> None:
        tenth = 10 * done // total
        if not self.tty and tenth == self.shown:
            return
        self.shown = tenth
        rate = done / max(time.monotonic() - self.start, 1e-9)
        left = (total - done) / rate if rate else 0.0
        text = "tasks %d of %d, %.1f a second, %.0f s left" % (done, total, rate, left)
        print(("\r" + text + ("\n" if done == total else "")) if self.tty else text, end="" if self.tty else "\n",
              file=sys.stderr, flush=True)


def main() -> int:
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0].replace("\n", " "),
                                 formatter_class=argparse.RawDescriptionHelpFormatter,
                                 epilog="examples:\n"
                                        "  sweep_on_dask.py --workers 4 --frames 1000000\n"
                                        "  sweep_on_dask.py --scheduler tcp://10.0.0.5:8786 --upload")
    ap.add_argument("--scheduler", help="address of a running cluster's scheduler (default: a LocalCluster here)")
    ap.add_argument("--workers", type=int, default=2, help="worker processes of the LocalCluster (default 2)")
    ap.add_argument("--frames", type=int, default=200000, help="frames of each datapath on each stimulus")
    ap.add_argument("--frames-per-task", type=int, default=20000, help="frames of one task")
    ap.add_argument("--upload", action="store_true", help="send fftmodel from here to every worker")
    args = ap.parse_args()

    from distributed import Client

    cluster = None if args.scheduler else local_cluster(args.workers)
    try:
        with Client(args.scheduler or cluster) as client:
            if args.upload:
                upload_module(client)
            where = args.scheduler or "a LocalCluster of %d worker processes" % args.workers
            print("sweep of %d datapaths x %d stimuli x %d frames on %s"
                  % (len(DATAPATHS), len(STIMULI), args.frames, where), flush=True)
            result = sweep(DATAPATHS, STIMULI, args.frames, frames_per_task=args.frames_per_task,
                           scheduler=client, progress=Progress())
    except ModuleNotFoundError as e:
        print("error: the workers cannot import %s: install fftmodel there (see --help), or run with --upload"
              % e.name, file=sys.stderr)
        return 1
    finally:
        if cluster is not None:
            cluster.close()
    print(result.table())
    print("%d tasks; %d frames in all, %d of them wrapped or saturated" % (
        result.tasks, sum(p.frames for p in result.points), sum(p.frames_wrapped for p in result.points)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
