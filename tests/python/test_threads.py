"""Several threads calling at once: every call gets its own outputs and its
own refusal, bit for bit what it gets alone, and Python runs while a module
runs."""
import threading
import time
from concurrent.futures import ThreadPoolExecutor

import numpy as np

from conftest import factor_sets, same_bits


def job(fk, k):
    """One call per job, of a kind and size chosen by k: solves, fits and
    refusals interleave across the threads."""
    rng = np.random.default_rng(k)
    kind = k % 3
    if kind == 0:
        nz, nr = (33, 17) if k % 2 else (65, 33)
        n = nr - 2
        a, d, c = -np.ones(n), 4 + rng.random(n), -np.ones(n)
        CQ, CR, CS = factor_sets(a, d, c, nz)
        return fk.fluxsolve(rng.standard_normal(2 * (nz + nr - 2)),
                            rng.standard_normal((nz - 2, n)), np.ones(n), CQ, CR, CS, 1, 1, 0)
    if kind == 1:
        n, ni = 6, 4
        L = rng.standard_normal((n, n))
        H = L @ L.T + np.eye(n)
        packed = np.concatenate([H[: j + 1, j] for j in range(n)])
        return fk.qpgeneral(packed, rng.standard_normal(n), rng.standard_normal((ni, n)),
                            -np.ones(ni), np.zeros(n), np.ones(ni), np.ones(ni), 1e-10, 60,
                            nargout=4)
    try:
        fk.hysteresis(np.zeros(k), np.zeros(k % 5 + 2), 1)
    except fk.Error as e:
        return e.identifier, str(e)


def test_thread_pool_gives_what_each_call_gives_alone(fk):
    jobs = range(48)
    alone = [job(fk, k) for k in jobs]
    with ThreadPoolExecutor(max_workers=4) as pool:
        together = list(pool.map(lambda k: job(fk, k), jobs))
    for k, (x, y) in enumerate(zip(alone, together)):
        if isinstance(x, tuple) and isinstance(x[0], str):
            assert x == y == ("hysteresis:inputSize", "hysteresis expects XL to be a scalar array")
        elif isinstance(x, tuple):
            assert all(same_bits(u, v) for u, v in zip(x, y)), k
        else:
            assert same_bits(x, y), k


def test_other_threads_run_while_a_module_runs(fk):
    """The GIL is released while a module runs: a thread counting in Python
    moves on while another thread is inside long solves."""
    nz, nr = 513, 257
    rng = np.random.default_rng(7)
    n = nr - 2
    CQ, CR, CS = factor_sets(-np.ones(n), 4 + rng.random(n), -np.ones(n), nz)
    args = (rng.standard_normal(2 * (nz + nr - 2)), rng.standard_normal((nz - 2, n)),
            np.ones(n), CQ, CR, CS, 1, 1, 0)
    done = threading.Event()
    counts = []

    def count():
        # Gives the GIL back at every turn: only a module that holds it
        # keeps this loop from running.
        k = 0
        while not done.is_set():
            k += 1
            time.sleep(0)
        counts.append(k)

    counter = threading.Thread(target=count)
    counter.start()
    try:
        for _ in range(20):
            fk.fluxsolve(*args)
    finally:
        done.set()
    counter.join()
    # Had the calls held the GIL, it would turn about once between calls.
    assert counts[0] > 200
