"""The Dask example as a user runs it: a script on a LocalCluster of worker
processes, and against a running scheduler whose workers do not have
fftmodel until the example sends it; each time the table is the one of the
same sweep run here, in this process, without Dask."""

import os
import re
import subprocess
import sys
import time

import pytest

from conftest import SOURCE, source_module

EXAMPLE = os.path.join(SOURCE, "examples", "sweep_on_dask.py")
ARGS = ["--frames", "3000", "--frames-per-task", "1000"]


@pytest.fixture(scope="module")
def expected():
    # Importing the example starts nothing: its work is behind the main guard.
    example = source_module("examples/sweep_on_dask.py", "sweep_on_dask")
    from fftmodel.sweep import sweep

    return sweep(example.DATAPATHS, example.STIMULI, 3000, frames_per_task=1000, workers=0)


def table_of(stdout):
    lines = stdout.splitlines()
    start = next(k for k, line in enumerate(lines) if line.startswith("datapath "))
    return "\n".join(lines[start:start + 7])


def test_on_a_local_cluster(tmp_path, expected):
    r = subprocess.run([sys.executable, EXAMPLE, "--workers", "2"] + ARGS, cwd=tmp_path, capture_output=True,
                       text=True, timeout=600)
    assert r.returncode == 0, r.stderr
    assert r.stdout.startswith("sweep of 3 datapaths x 2 stimuli x 3000 frames on a LocalCluster of 2 worker processes")
    assert table_of(r.stdout) == expected.table()
    wrapped = sum(p.frames_wrapped for p in expected.points)
    assert r.stdout.rstrip().endswith("18 tasks; 18000 frames in all, %d of them wrapped or saturated" % wrapped)
    # Progress as the tasks finish, on standard error; the last says all are done.
    assert re.search(r"tasks 18 of 18, [0-9.]+ a second, 0 s left$", r.stderr.strip())


@pytest.fixture
def cluster(tmp_path):
    """A scheduler and two workers in processes of their own, in a folder
    where fftmodel cannot be imported (nothing on PYTHONPATH)."""
    env = {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}
    address_file = tmp_path / "scheduler.json"
    procs = [subprocess.Popen([sys.executable, "-m", "distributed.cli.dask_scheduler", "--host", "127.0.0.1",
                               "--port", "0", "--no-dashboard", "--scheduler-file", str(address_file)],
                              cwd=tmp_path, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)]
    try:
        for _ in range(600):
            if address_file.exists() and address_file.stat().st_size:
                break
            time.sleep(0.1)
        assert address_file.exists(), "the scheduler did not start"
        import json

        address = json.loads(address_file.read_text())["address"]
        for k in range(2):
            procs.append(subprocess.Popen([sys.executable, "-m", "distributed.cli.dask_worker", address, "--nthreads",
                                           "1", "--no-dashboard", "--local-directory", str(tmp_path / ("w%d" % k))],
                                          cwd=tmp_path, env=env, stdout=subprocess.DEVNULL,
                                          stderr=subprocess.DEVNULL))
        from distributed import Client

        with Client(address, timeout=60) as client:
            client.wait_for_workers(2, timeout=120)
            assert not any(client.run(lambda: __import__("importlib.util").util.find_spec("fftmodel") is not None)
                           .values())
        yield address
    finally:
        for p in reversed(procs):
            p.terminate()
        for p in procs:
            p.wait(timeout=60)


def test_on_a_scheduler_whose_workers_lack_the_module(tmp_path, cluster, expected):
    run = lambda *extra: subprocess.run([sys.executable, EXAMPLE, "--scheduler", cluster] + ARGS + list(extra),  # noqa: E731
                                        cwd=tmp_path, capture_output=True, text=True, timeout=600)
    r = run()
    assert r.returncode == 1
    assert "error: the workers cannot import fftmodel: install fftmodel there (see --help), or run with --upload" \
        in r.stderr
    r = run("--upload")
    assert r.returncode == 0, r.stderr
    assert table_of(r.stdout) == expected.table()
