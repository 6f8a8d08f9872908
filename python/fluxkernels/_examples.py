"""A runnable Python example for each module's docstring (the suite runs
them with doctest)."""

EXAMPLES = {
    "basisintegral": """\
>>> import numpy as np, fluxkernels as fk
>>> x = np.linspace(0, 1, 21)
>>> F = fk.basisintegral(np.column_stack([np.ones(21), x - 1, x ** 2]))
>>> F.shape
(21, 3)
""",
    "critpoints": """\
>>> import numpy as np, fluxkernels as fk
>>> z, r = np.linspace(-2, 2, 41), np.linspace(-1.5, 1.5, 31)
>>> F = (z[:, None] ** 2 - 1) ** 2 + r[None, :] ** 2      # minima at z = +-1, a saddle at 0
>>> out = fk.critpoints(F, z, r, 2, 0.1, 0.1, 10, 10, np.ones(F.shape, bool), nargout=13)
>>> out.XE.ravel().round(6), out.XS.ravel().round(6), bool(out.OK)
(array([-0.995012,  0.995012]), array([0.]), True)
""",
    "edgegrad": """\
>>> import numpy as np, fluxkernels as fk
>>> r, z = np.meshgrid(np.linspace(0.5, 1.5, 7), np.linspace(-1, 1, 9))
>>> fk.edgegrad((r ** 2 - 1) ** 2 + z ** 2).shape        # 2*(9+7-4) edge values
(24, 1)
""",
    "extents": """\
>>> import numpy as np, fluxkernels as fk
>>> fk.extents(np.array([[False, True, False], [True, False, True]]), [1.0, 2], [3.0, 4, 5]).ravel()
array([1., 3., 2., 5.])
""",
    "extremaseek": """\
>>> import numpy as np, fluxkernels as fk
>>> a = np.linspace(0, 6, 61)
>>> r = fk.extremaseek(a, np.cos(a), 1, 3, nargout=2)
>>> r.A.ravel().round(4), r.Q.ravel().round(4)
(array([3.1416, 0.    ,    nan]), array([-1.,  1., nan]))
""",
    "fluxsolve": """\
>>> import numpy as np, fluxkernels as fk
>>> op = fk.fluxoperator(np.linspace(-1, 1, 9), np.linspace(0.5, 1.5, 5))
>>> FB = np.zeros(2 * (op.nz + op.nr - 2))                   # zero on the boundary
>>> JY = np.ones((op.nz - 2, op.nr - 2))                    # uniform source
>>> F = fk.fluxsolve(FB, JY, op.CX, op.CQ, op.CR, op.CS, op.CI, op.CO, 0)
>>> F.shape, bool(F[4, 2] > 0)
((9, 5), True)
""",
    "grampacked": """\
>>> import numpy as np, fluxkernels as fk
>>> fk.grampacked(np.array([[1.0, 2], [3, 4]])).ravel()      # A'A packed: 10, 14, 20
array([10., 14., 20.])
""",
    "gridinterp": """\
>>> import numpy as np, fluxkernels as fk
>>> FX = np.arange(1.0, 21).reshape(4, 5, order="F")
>>> fk.gridinterp(FX, np.int32(5), [0.25, 0.25, 0.25, 0.25])
array([[8.5]])
""",
    "hysteresis": """\
>>> import numpy as np, fluxkernels as fk
>>> fk.hysteresis(np.array([0.2, 2, 0.5, -1, 0.5]), 0, 1).ravel()
array([0., 1., 1., 0., 0.])
""",
    "legendreke": """\
>>> import numpy as np, fluxkernels as fk
>>> m = np.linspace(0, 0.99, 5)
>>> fk.legendreke(m, 1).ravel().round(6)            # K(m); pi/2 at m = 0
array([1.570796, 1.684399, 1.849862, 2.143288, 3.695637])
""",
    "levelcross": """\
>>> import numpy as np, fluxkernels as fk
>>> fk.levelcross([10.0, 20, 30], [0.0, 2, 0], 1, 2).ravel()
array([25., 15.])
""",
    "octetview": """\
>>> import numpy as np, fluxkernels as fk
>>> fk.octetview(1.0).ravel()
array([  0,   0,   0,   0,   0,   0, 240,  63], dtype=uint8)
""",
    "packedfactor": """\
>>> import numpy as np, fluxkernels as fk
>>> M = np.array([[4.0, 1, 0], [1, 3, 1], [0, 1, 2]])
>>> U = fk.packedfactor(3, fk.packsym(M))
>>> x = fk.packedfactor(3, U, [1.0, 2, 3])
>>> np.allclose(M @ x.ravel(), [1, 2, 3])
True
""",
    "pairbasis": """\
>>> import numpy as np, fluxkernels as fk
>>> r = fk.pairbasis(0, [2.0, 3.0], nargout=3)      # sizes of the P and T groups
>>> r._fields, r.ALL.ravel()
(('P', 'T', 'ALL'), array([1., 1., 1., 1., 1.]))
""",
    "pairproduct": """\
>>> import numpy as np, fluxkernels as fk
>>> A = np.array([[1.0, 2], [3, 4]])
>>> fk.pairproduct(A, A, A, A).shape
(2, 4)
""",
    "qpbound": """\
>>> import numpy as np, fluxkernels as fk
>>> H, C = fk.packsym([[2.0, 0], [0, 2]]), [-2.0, 1]    # x1^2 + x2^2 - 2 x1 + x2
>>> r = fk.qpbound(H, C, 1, [1, 1], [1, 1], 1e-10, 50, nargout=3)   # x >= 0
>>> r.X.ravel().round(6), r.Z.ravel().round(6), bool(r.OK)
(array([1., 0.]), array([0., 1.]), True)
""",
    "qpgeneral": """\
>>> import numpy as np, fluxkernels as fk
>>> H = fk.packsym([[2.0, 0], [0, 2]])        # minimise x1^2 + x2^2 - 2 x1 - x2
>>> C, A, B = [-2.0, -1], [[1.0, 1], [1, 0]], [2.0, 0]   # x1 + x2 >= 2, x1 >= 0
>>> r = fk.qpgeneral(H, C, A, B, [0, 0], [1, 1], [1, 1], 1e-10, 50, nargout=4)
>>> r.X.ravel().round(6), bool(r.OK)
(array([1.25, 0.75]), True)
""",
    "regionmask": """\
>>> import numpy as np, fluxkernels as fk
>>> FX = np.array([[17.0, 24, 1, 8, 15], [23, 5, 7, 14, 16], [4, 6, 13, 20, 22], [10, 12, 19, 21, 3], [11, 18, 25, 2, 9]])
>>> fk.regionmask(FX, 12, 1, np.ones((3, 3), bool)).astype(int)     # interior nodes above 12
array([[0, 0, 1],
       [0, 1, 1],
       [0, 1, 1]])
""",
    "sidemask": """\
>>> import numpy as np, fluxkernels as fk
>>> M = fk.sidemask(1, 0, 1, 0, 1 / np.tan(np.pi / 6), np.linspace(0, 2, 11), np.linspace(-1, 1, 21), "grid")
>>> M.shape, int(M.sum())       # inside a 30-degree cone about +r from (1, 0)
((21, 11), 36)
""",
    "splinevalues": """\
>>> import numpy as np, fluxkernels as fk
>>> B = fk.splinevalues(np.array([0.0, 0, 1, 1]), 2, np.array([0.0, 0.25, 1]))
>>> B
array([[1.  , 0.75, 0.  ],
       [0.  , 0.25, 1.  ]])
""",
    "tableindex": """\
>>> import numpy as np, fluxkernels as fk
>>> fk.tableindex(np.array([0.0, 1, 2]), np.array([-1, 0.5, 1.5, 3]), 1).ravel()
array([1., 1., 2., 3.])
""",
    "tribasis": """\
>>> import numpy as np, fluxkernels as fk
>>> q1 = np.array([[1, 1], [0, 1], [1, 1]], dtype=np.int8)
>>> u = np.linspace(0, 1, 20).reshape(5, 4, order="F")
>>> r = fk.tribasis(1, False, u, 1, 0, q1, [1.0, 1], [2.0, 2], nargout=3)
>>> r.F.shape, r.S.ravel().round(4)
((6, 3), array([ 2.6316,  5.2632, -2.3047]))
""",
    "twosweep": """\
>>> import numpy as np, fluxkernels as fk
>>> A = np.array([[0.25, 0.125], [-0.5, 0.25]]); B = np.array([[0.5, -0.375], [0.125, 0.25]])
>>> xa, xb = fk.twosweep([1.0, -2], [0.5, 3], [0.0, 0], A, B, 60, nargout=2)
>>> K = np.block([[np.eye(2), A], [B, np.eye(2)]])
>>> np.allclose(K @ np.concatenate([xa.ravel(), xb.ravel()]), [1, -2, 0.5, 3])
True
""",
}
