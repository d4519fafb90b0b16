"""Sweeps on Dask distributed: a local cluster of several worker processes
gives the one-process result, whatever finishes first, and a worker killed
mid-sweep costs only the tasks it was running."""

import functools
import os
import signal
import sys
import threading
import time

import numpy as np
import pytest

distributed = pytest.importorskip("distributed")
cloudpickle = pytest.importorskip("cloudpickle")

import fftmodel
from fftmodel.sweep import Stimulus, run_block, sweep

DATAPATHS = [fftmodel.Datapath(), {"points": 64, "rounding": "convergent"}]
STIMULI = ["mix", Stimulus("random", 0.5, seed=3), Stimulus("tone", 1.0)]


@pytest.fixture(scope="module")
def one_process():
    return sweep(DATAPATHS, STIMULI, 6000, frames_per_task=700, workers=0)


def test_stimuli_are_checked_before_any_task():
    for stimulus, message in [(Stimulus("random", seed=-1), "seed: -1 is outside"),
                              (Stimulus("random", seed=2.5), "seed: 2.5 is not a whole number"),
                              ({"kind": "random", "amplitude": "1"}, "amplitude: '1' is not a number"),
                              ("noise", "kind: 'noise' is no stimulus"),
                              (7, "7 is no stimulus")]:
        with pytest.raises(fftmodel.StimulusError, match="^" + message):
            sweep(DATAPATHS, [stimulus], 100, workers=0, task=None)


def test_the_one_process_run_against_the_transform(one_process):
    # A point is the transform of the stimulus's frames, put together from
    # its blocks in order.
    p = one_process.point(0, 1)
    frames = fftmodel.stimulus("random", 6000, seed=3, amplitude=0.5).samples
    r = fftmodel.transform(frames)
    a = r.accuracy()
    assert p.frames == 6000 and p.frames_wrapped == int(r.wrapped.sum()) == 0
    assert np.array_equal(p.sqnr_db, a.fixed.sqnr_db)
    assert p.median_sqnr_db() == pytest.approx(float(np.median(a.fixed.sqnr_db)))
    mix = one_process.point(1, 0)
    wide = fftmodel.transform(fftmodel.stimulus("mix", 6000, points=64).samples, points=64, rounding="convergent")
    assert mix.datapath.changed() == {"points": 64, "rounding": "convergent"}
    assert mix.frames_wrapped == int(wide.wrapped.sum())
    assert np.array_equal(mix.sqnr_db, np.where(wide.wrapped, np.nan, wide.accuracy().fixed.sqnr_db), equal_nan=True)
    assert np.isnan(mix.sqnr_db[5])  # an overflow frame: no figure
    assert one_process.tasks == 2 * 3 * 9


def test_a_local_cluster_gives_the_one_process_result(one_process):
    done = []
    result = sweep(DATAPATHS, STIMULI, 6000, frames_per_task=700, workers=3,
                   progress=lambda k, total: done.append((k, total)))
    assert result.same_as(one_process)
    assert done[-1] == (54, 54) and len(done) == 54
    assert result.table() == one_process.table()


def logged_block(log, *args):
    """run_block, with a line in the log when it starts and when it ends."""
    with open(log, "a") as f:
        f.write("start %d %r\n" % (os.getpid(), args))
    result = run_block(*args)
    with open(log, "a") as f:
        f.write("end %d %r\n" % (os.getpid(), args))
    return result


# The workers get this test's function by value: they cannot import the test.
cloudpickle.register_pickle_by_value(sys.modules[__name__])


def executions(log):
    lines = [line.split(" ", 2) for line in open(log).read().splitlines()]
    return [(kind, int(pid), args) for kind, pid, args in lines]


def test_a_worker_killed_mid_sweep_costs_only_its_task(tmp_path, one_process):
    log = tmp_path / "tasks.log"
    log.touch()
    killed = {}

    def kill_a_busy_worker():
        # Once some tasks are done: a worker that has started a task and not
        # finished it, killed outright.
        deadline = time.time() + 120
        while time.time() < deadline:
            running = {}
            ended = 0
            for kind, pid, args in executions(log):
                if kind == "start":
                    running[pid] = args
                elif running.get(pid) == args:
                    del running[pid]
                    ended += 1
            if ended >= 3 and running:
                pid, args = next(iter(running.items()))
                os.kill(pid, signal.SIGKILL)
                killed.update(pid=pid, args=args)
                return
            time.sleep(0.005)

    killer = threading.Thread(target=kill_a_busy_worker)
    killer.start()
    result = sweep(DATAPATHS, STIMULI, 6000, frames_per_task=250, workers=3,
                   task=functools.partial(logged_block, str(log)))
    killer.join()
    assert killed, "no worker was killed mid-sweep"
    starts = {}
    for kind, pid, args in executions(log):
        if kind == "start":
            starts.setdefault(args, []).append(pid)
    assert len(starts) == result.tasks
    # The killed task ran again, on another worker. Any other task that ran
    # twice had first run on the killed worker and finished there, its
    # result not yet with the caller: no work of the other workers was lost.
    assert len(starts[killed["args"]]) == 2 and starts[killed["args"]][0] == killed["pid"]
    again = [a for a, pids in starts.items() if len(pids) > 1]
    assert all(starts[a][0] == killed["pid"] and len(starts[a]) == 2 for a in again)
    # Other blocks, the same frames: the same figures as the one-process run.
    for a, b in zip(result.points, one_process.points):
        assert np.array_equal(a.sqnr_db, b.sqnr_db, equal_nan=True)
        assert (a.frames_wrapped, a.adder_wraps, a.multiplier_wraps) == (b.frames_wrapped, b.adder_wraps,
                                                                         b.multiplier_wraps)
    assert result.same_as(sweep(DATAPATHS, STIMULI, 6000, frames_per_task=250, workers=0))
