"""Inputs rewritten by another thread during a call: the call may see old
and new values mixed, but it ends with a result or the module's own
refusal, and never reads outside an array.

Each case lends the module an array and has a second thread cycle some of
its elements through the given values (valid and invalid ones) for a fixed
time while the module is called again and again with the GIL released."""
import sys
import threading
import time

import numpy as np
import pytest

SECONDS = 0.1  # per case: the whole file stays within a few seconds


def hammer(call, array, spots, values):
    """Calls call() for SECONDS while a thread writes values, in turn, into
    array at each of the spots (positions in storage order); returns what
    the calls gave (results, or the fluxkernels.Error they raised)."""
    stop = threading.Event()
    flat = array.reshape(-1, order="F" if array.flags.f_contiguous else "C")
    assert np.shares_memory(flat, array)
    for s in spots:
        flat[s] = flat[s]  # every spot lies inside the array

    def writer():
        while not stop.is_set():
            for v in values:
                for s in spots:
                    flat[s] = v

    outcomes = []
    interval = sys.getswitchinterval()
    sys.setswitchinterval(1e-5)
    thread = threading.Thread(target=writer)
    thread.start()
    try:
        end = time.monotonic() + SECONDS
        while time.monotonic() < end:
            try:
                outcomes.append(call())
            except Exception as e:  # checked below: only the module's refusals
                outcomes.append(e)
    finally:
        stop.set()
        thread.join()
        sys.setswitchinterval(interval)
    return outcomes


def refusals_are_the_modules(fk, module, outcomes):
    for o in outcomes:
        if isinstance(o, BaseException):
            assert isinstance(o, fk.Error), repr(o)
            assert o.identifier.startswith(module + ":"), o.identifier


def test_gridinterp_index_rewritten_during_the_call(fk):
    # Cell 0 and cell 5 are valid; 2**30 and -1 lie far outside FX. The last
    # index is checked last and used last, the window the fault needed.
    fx = np.asfortranarray(10.0 * np.arange(3) + np.arange(4.0)[:, None])
    n = 200_000
    k = np.zeros(n, np.int32)
    c = np.full(4 * n, 0.25)
    cell0, cell5 = (float(x) for x in fk.gridinterp(fx, np.int32([0, 5]), c[:8])[:, 0])
    outcomes = hammer(lambda: fk.gridinterp(fx, k, c), k, [n - 1, n // 2], [0, 2**30, 5, -1])
    refusals_are_the_modules(fk, "gridinterp", outcomes)
    for v in outcomes:
        if isinstance(v, BaseException):
            continue
        # Every point takes the cell its index named when it was used; one
        # that had left the map by then is NaN.
        others = np.delete(v[:, 0], [n - 1, n // 2])
        assert np.all(others == cell0)
        for p in (n - 1, n // 2):
            assert v[p, 0] in (cell0, cell5) or np.isnan(v[p, 0])
    assert len(outcomes) > 1


def scalar(v):
    return np.array([float(v)])


def map_and_mask(nzy, nry):
    rng = np.random.default_rng(3)
    u = np.asfortranarray(rng.random((nzy + 2, nry + 2)))
    mask = np.asfortranarray(np.ones((nzy, nry), np.int8))
    return u, mask


def cases():
    """(module, call, rewritten array, spots, values): the index-like inputs
    of every module that reads one, counts and sizes read from scalars
    included."""
    rng = np.random.default_rng(11)
    out = []

    t = np.sort(rng.random(4000))
    x = np.sort(rng.random(20000))
    out.append(("tableindex", lambda fk: fk.tableindex(t, x, 0), t,
                [0, 1999, 3999], [np.nan, -np.inf, np.inf, 0.5]))

    knots = np.concatenate([np.zeros(4), np.linspace(0, 1, 400), np.ones(4)])
    order = scalar(4)
    xs = np.linspace(0, 1, 3000)
    out.append(("splinevalues", lambda fk: fk.splinevalues(knots, order, xs), order,
                [0], [4, 300, 1e9, -2, np.nan, 2]))
    out.append(("splinevalues", lambda fk: fk.splinevalues(knots, order, xs), knots,
                [5, 200, 407], [np.nan, 2.0, -1.0, 0.5]))

    aq = np.linspace(0, 1, 50000)
    qq = np.sin(40 * aq)
    nmin = scalar(3)
    out.append(("extremaseek", lambda fk: fk.extremaseek(aq, qq, 1, nmin), nmin,
                [0], [3, -1, 40, 1e12, np.nan]))

    qr = np.linspace(-1, 1, 200)
    nar = scalar(2)
    out.append(("levelcross", lambda fk: fk.levelcross(aq, qq, qr, nar, -1), nar,
                [0], [2, -1, 50, 3e9, np.nan]))
    out.append(("levelcross", lambda fk: fk.levelcross(aq, qq, qr, nar, -1), qq,
                [0, 1, 25000, 49999], [np.nan, 0.0, 1e300, -np.inf]))

    nx, ny = 300, 200
    f = np.asfortranarray(np.cos(np.linspace(0, 9, nx))[:, None] * np.cos(np.linspace(0, 7, ny)))
    lxy = np.asfortranarray(np.ones((nx, ny), bool))
    dc, dimw = scalar(2), scalar(50)
    gx, gy = np.linspace(0, 1, nx), np.linspace(0, 1, ny)
    crit = lambda fk: fk.critpoints(f, gx, gy, dc, 0.1, 0.1, 1, 1, lxy, dimw, nargout=13)
    out.append(("critpoints", crit, dimw, [0], [50, 0, 1, -1, 1e12, np.nan, 3]))
    out.append(("critpoints", crit, dc, [0], [2, -5, 1e12, 0]))
    out.append(("critpoints", crit, lxy, [0, 7, nx * ny // 2, -1], [False, True]))
    out.append(("critpoints", crit, f, [0, 1000, 30001], [np.nan, 5.0, -5.0, np.inf]))

    u, mask = map_and_mask(120, 80)
    par = np.array([2.0, 3.0])
    w2, w3 = np.ones(80), 2 * np.ones(80)
    out.append(("pairbasis", lambda fk: fk.pairbasis(1, par, u, 1, 0, mask, w2, w3, nargout=3),
                par, [0, 1], [3, -1, 1e10, 0, np.nan, 2]))
    out.append(("pairbasis", lambda fk: fk.pairbasis(1, par, u, 1, 0, mask, w2, w3, nargout=3),
                mask, [0, 500, 9599], [0, 1, -128, 127]))
    out.append(("tribasis", lambda fk: fk.tribasis(1, False, u, 1, 0, mask, w2, w3, nargout=3),
                mask, [0, 500, 9599], [0, 1, -128, 127]))
    mode = scalar(1)
    out.append(("tribasis", lambda fk: fk.tribasis(mode, False, u, 1, 0, mask, w2, w3, nargout=3),
                mode, [0], [1, 8, 0, 2, -1, np.nan]))

    n = 120
    packed = np.concatenate([np.r_[np.zeros(j), n + 1.0] for j in range(n)])
    order_n = scalar(n)
    b = np.ones((n, 30))
    out.append(("packedfactor", lambda fk: fk.packedfactor(order_n, packed, b), order_n,
                [0], [n, n - 1, -1, 70000, n]))

    na, nb = 300, 200
    a1, b1, b0 = rng.random(na), rng.random(nb), np.zeros(nb)
    A = np.asfortranarray(rng.random((na, nb)) / (na * nb))
    B = np.asfortranarray(rng.random((nb, na)) / (na * nb))
    sweeps = scalar(20)
    out.append(("twosweep", lambda fk: fk.twosweep(a1, b1, b0, A, B, sweeps, nargout=2), sweeps,
                [0], [20, -1, 1e12, 0]))

    m = 40
    L = rng.standard_normal((m, m))
    H = L @ L.T + np.eye(m)
    hp = np.concatenate([H[: j + 1, j] for j in range(m)])
    cq = rng.standard_normal(m)
    nit, tol = scalar(30), scalar(1e-9)
    out.append(("qpbound", lambda fk: fk.qpbound(hp, cq, 1, np.ones(m), np.ones(m), tol, nit,
                                                 nargout=3), nit, [0], [30, -4, 1e12, 1]))
    Ag = np.asfortranarray(rng.standard_normal((20, m)))
    out.append(("qpgeneral", lambda fk: fk.qpgeneral(hp, cq, Ag, -np.ones(20), np.zeros(m),
                                                     np.ones(20), np.ones(20), tol, nit,
                                                     nargout=4), tol, [0], [1e-9, 2, np.nan, 0]))

    fxr = np.asfortranarray(rng.random((202, 152)))
    oxy = np.asfortranarray(np.ones((200, 150), bool))
    out.append(("regionmask", lambda fk: fk.regionmask(fxr, 0.5, 1, oxy), oxy,
                [0, 15000, -1], [False, True]))
    lmask = np.asfortranarray(np.zeros((400, 300), bool))
    out.append(("extents", lambda fk: fk.extents(lmask, np.arange(400.0), np.arange(300.0)),
                lmask, [0, 400 * 300 - 1, 200, 400 * 150], [True, False]))
    return out


CASES = cases()


@pytest.mark.parametrize("module, call, array, spots, values", CASES,
                         ids=[f"{c[0]}-{k}" for k, c in enumerate(CASES)])
def test_inputs_rewritten_during_the_call(fk, module, call, array, spots, values):
    saved = array.copy()
    try:
        outcomes = hammer(lambda: call(fk), array, spots, values)
    finally:
        array[...] = saved
    refusals_are_the_modules(fk, module, outcomes)
    assert outcomes
