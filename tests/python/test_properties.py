"""Properties over generated inputs: a qpgeneral solution meets its optimality
conditions, and pairbasis with one P and two T functions reproduces tribasis.
(The solved map's difference equations are checked once, in
tests/fluxsolve_test.cpp; the Python and Octave hosts give its bits.)"""
import numpy as np
from hypothesis import given, strategies as st

from conftest import packed_upper

seeds = st.integers(0, 2**32 - 1)


@given(n=st.integers(1, 6), ni=st.integers(0, 6), seed=seeds)
def test_qpgeneral_solution_meets_optimality_conditions(fk, n, ni, seed):
    rng = np.random.default_rng(seed)
    L = rng.standard_normal((n, n))
    H = L @ L.T + 0.1 * np.eye(n)
    C = rng.standard_normal(n)
    A = rng.standard_normal((ni, n))
    B = A @ rng.standard_normal(n) - rng.uniform(0, 1, ni)   # feasible
    x, s, z, ok = fk.qpgeneral(packed_upper(H), C, A, B, np.zeros(n), np.ones(ni), np.ones(ni),
                               1e-10, 200, nargout=4)
    x, s, z = x.ravel(), s.ravel(), z.ravel()
    assert ok.shape == (1, 1) and ok.dtype == np.bool_ and ok[0, 0]
    scale = 1 + np.abs(H).max() + np.abs(C).max() + np.abs(B).max(initial=0)
    assert np.abs(H @ x + C - A.T @ z).max() < 1e-10
    assert np.abs(A @ x - s - B).max(initial=0) < 1e-10
    assert (s >= 0).all() and (z >= 0).all()
    assert (s * z).max(initial=0) <= 1e-6 * scale
    # No feasible point does better.
    f = lambda y: 0.5 * y @ H @ y + C @ y
    for y in x + 0.1 * rng.standard_normal((20, n)):
        if (A @ y >= B).all():
            assert f(y) >= f(x) - 1e-8 * scale


@given(nzy=st.integers(1, 6), nry=st.integers(1, 6), seed=seeds)
def test_pairbasis_one_and_two_is_tribasis(fk, nzy, nry, seed):
    rng = np.random.default_rng(seed)
    u = rng.uniform(-1, 2, (nzy + 2, nry + 2))
    FA, FB = rng.uniform(1, 2), rng.uniform(-1, 0)
    mask = rng.integers(0, 2, (nzy, nry)).astype(np.int8)
    q2, q3 = rng.uniform(0.5, 2, nry), rng.uniform(0.5, 2, nry)
    x = rng.uniform(0, 1, 7)

    def close(p, t):
        return np.allclose(p, t, rtol=1e-12, atol=1e-12 * max(1.0, np.abs(t).max(initial=0)))

    pair = fk.pairbasis(1, [1.0, 2.0], u, FA, FB, mask, q2, q3, nargout=3)
    tri = fk.tribasis(1, False, u, FA, FB, mask, q2, q3, nargout=3)
    assert all(p.shape == t.shape and close(p, t) for p, t in zip(pair, tri))
    pair = fk.pairbasis(2, [1.0, 2.0], x, FA, FB, nargout=2)
    tri = fk.tribasis(2, False, x, FA, FB, nargout=2)
    assert all(p.shape == t.shape and close(p, t) for p, t in zip(pair, tri))
