function varargout = qpgeneral(varargin)
% QPGENERAL  Convex quadratic programme with linear inequality constraints.
%
%   [X, S, Z, OK] = qpgeneral(H, C, A, B, X0, S0, Z0, TOL, NIT)
%
%   Minimises 1/2*x'*Hf*x + C'*x subject to A*x >= B by a primal-dual
%   interior-point method with Mehrotra's predictor-corrector steps. Along
%   with x it carries the slack s = A*x - B and the multipliers z; at a
%   solution Hf*x + C - A'*z = 0, A*x - s - B = 0, s >= 0, z >= 0 and
%   s.*z = 0. Each step goes 0.99 of the way to the boundary of s >= 0,
%   z >= 0. After every step the largest of |Hf*x + C - A'*z| (at the point
%   the step started from) and |B - A*x + s| (that x with the new slack) is
%   compared with TOL; the iteration stops when it is strictly below TOL,
%   after NIT steps, or on numerical trouble: a zero slack or a z./s that is not
%   finite at the start of a step, or a normal matrix Hf + A'*diag(z./s)*A
%   that is not positive definite. Trouble is never an error: the last
%   iterate comes back with OK false.
%
%   Inputs (n = numel(C), ni = size(A, 1))
%     H    double, n*(n+1)/2 elements: the symmetric Hessian Hf as its upper
%          triangle column by column (Hf(triu(true(n))), or GRAMPACKED).
%     C    double, n elements: the linear term.
%     A    double, ni-by-n: the constraint matrix.
%     B    double, ni elements: the constraint right side.
%     X0   double, n elements: starting x.
%     S0   double, ni elements: starting slack, strictly positive.
%     Z0   double, ni elements: starting multipliers, strictly positive.
%     TOL  numeric scalar: tolerance on the largest residual, absolute and
%          in the problem's own units, so any size is taken (0 or NaN is
%          never met, so all NIT steps run).
%     NIT  numeric scalar: most steps to take, truncated toward zero; 0 or
%          less returns the start with OK false.
%   Vectors may be rows or columns. With ni = 0 (A of size 0-by-n) the same
%   steps solve the unconstrained problem; with n = 0 they drive S toward -B.
%
%   Outputs
%     X    double, n-by-1: the last iterate x.
%     S    double, ni-by-1: the last slack.
%     Z    double, ni-by-1: the last multipliers.
%     OK   logical scalar: true when the last step met the tolerance and
%          X, S and Z are finite (never true beside a NaN or an infinity).
%
%   When OK is false nothing is raised and X, S, Z are simply the last
%   iterate: NIT steps ran out, TOL was 0, NaN or below what rounding
%   allows, or the iteration stopped on numerical trouble (a zero slack, a
%   non-finite z./s, a normal matrix that is not positive definite, as
%   from an Hf that is not positive definite or dependent constraint rows).
%   Check the optimality conditions above on what came back, then allow
%   more steps, loosen TOL, start from strictly positive S0 and Z0 (ones
%   will do), scale the rows of A and B, or make Hf positive definite (a
%   small multiple of the identity added to it).
%
%   Errors
%     qpgeneral:nargin     not exactly 9 inputs.
%     qpgeneral:inputType  H, C, A, B, X0, S0 or Z0 not double; TOL or NIT
%                          not numeric.
%     qpgeneral:inputSize  H, A, B, X0, S0 or Z0 of the wrong size; TOL or
%                          NIT not scalar.
%     qpgeneral:nargout    more than 4 outputs requested.
%   Sizes past 32 bits (2147483647) and counts that are not finite 32-bit
%   numbers after truncation are refused with their true value.
%
%   Example
%     % minimise x1^2 + x2^2 - 2*x1 - x2 subject to x1 + x2 >= 2, x1 >= 0
%     H = [2; 0; 2]; C = [-2; -1]; A = [1 1; 1 0]; B = [2; 0];
%     [x, s, z, ok] = qpgeneral(H, C, A, B, [0; 0], [1; 1], [1; 1], 1e-10, 50)
%     % x is close to [1.25; 0.75], z to [0.5; 0], ok is true
%
%   See also qpbound, packsym, grampacked, packedfactor.

% Runs only when the compiled module, which stands before this file on the
% path, is missing.
missingmodule(mfilename);
end

%!function [H, c, A, b, Hf] = problem (n, ni, seed)
%!  randn ("state", seed); rand ("state", seed);
%!  R = randn (n);
%!  Hf = R' * R + n * eye (n);
%!  H = Hf(triu (true (n)));
%!  c = 2 * randn (n, 1);
%!  A = randn (ni, n);
%!  b = A * randn (n, 1) - 0.3 * rand (ni, 1);   # strictly feasible
%!endfunction

%!function [x, s, z, e] = one_step (Hf, c, A, b, x, s, z)
%!  ## One predictor-corrector step written with dense algebra.
%!  t = z ./ s;
%!  M = Hf + A' * diag (t) * A;
%!  rd = Hf * x + c - A' * z;
%!  rp = b - A * x;
%!  dx = M \ (A' * (t .* rp) - rd);
%!  y = A * dx - rp;
%!  ps = s - y;
%!  al = min ([1; s(ps > 0) ./ ps(ps > 0); s(y > 0) ./ y(y > 0)]);
%!  S = sum (s .* z);
%!  Sa = sum ((s - al * ps) .* (z - al * t .* y));
%!  v = (Sa / S) ^ 2 * (Sa / numel (s));
%!  g = (v - ps .* (t .* y)) ./ z;
%!  dx = M \ (A' * (t .* rp + t .* g) - rd);
%!  y = A * dx - (rp + g);
%!  ps = s - (y + g);
%!  al = min ([1; s(ps > 0) ./ ps(ps > 0); s(y > 0) ./ y(y > 0)]);
%!  tau = 0.99 * al;
%!  x = x + tau * dx;
%!  s = s - tau * ps;
%!  z = z - tau * (t .* y);
%!  e = max ([abs(rd); abs(rp + s)]);
%!endfunction

## Converges to the optimum that Octave's own qp finds, meeting the
## optimality conditions.
%!test
%! for k = 1:3
%!   [H, c, A, b, Hf] = problem (2 + 3 * k, 4 * k, k);
%!   [n, ni] = deal (numel (c), numel (b));
%!   [x, s, z, ok] = qpgeneral (H, c, A, b, zeros (n, 1), ones (ni, 1), ones (ni, 1), 1e-8, 100);
%!   assert (ok);
%!   assert (islogical (ok));
%!   xq = qp (zeros (n, 1), Hf, c, [], [], [], [], b, A, []);
%!   assert (x, xq, 1e-7);
%!   assert (Hf * x + c - A' * z, zeros (n, 1), 1e-8);
%!   assert (A * x - b - s, zeros (ni, 1), 1e-8);
%!   assert (all (s >= 0) && all (z >= 0));
%!   assert (s .* z, zeros (ni, 1), 1e-8);
%! endfor

## One iteration is one predictor-corrector step.
%!test
%! [H, c, A, b, Hf] = problem (4, 6, 7);
%! x0 = [0.5; -1; 0.25; 2]; s0 = linspace (0.5, 2, 6)'; z0 = linspace (2, 0.25, 6)';
%! [xr, sr, zr, e] = one_step (Hf, c, A, b, x0, s0, z0);
%! [x, s, z, ok] = qpgeneral (H, c, A, b, x0, s0, z0, 2 * e, 1);
%! assert (x, xr, 1e-12 * max (1, norm (xr, Inf)));
%! assert (s, sr, 1e-12 * max (1, norm (sr, Inf)));
%! assert (z, zr, 1e-12 * max (1, norm (zr, Inf)));
%! assert (ok);
%! [~, ~, ~, ok] = qpgeneral (H, c, A, b, x0, s0, z0, e / 2, 1);
%! assert (! ok);

## Problems without constraint rows or without variables.
%!test
%! [H, c, ~, ~, Hf] = problem (3, 1, 5);
%! [x, s, z, ok] = qpgeneral (H, c, zeros (0, 3), [], zeros (3, 1), [], [], 1e-12, 50);
%! assert (ok);
%! assert (x, -Hf \ c, 1e-12);
%! assert (size (s), [0 1]);
%! [x, s, z, ok] = qpgeneral ([], [], zeros (3, 0), [-1 -2 -0.5], [], [1 1 1], [1 1 1], 1e-10, 100);
%! assert (ok);
%! assert (size (x), [0 1]);
%! assert (s, [1; 2; 0.5], 1e-10);

%!error <qpgeneral expects exactly 4 output arguments but got 5 instead> [a, b, c, d, e] = qpgeneral ([2 0 2], [1 1], ones(3, 2), [1 2 3], [0 0], [1 1 1], [1 1 1], 1e-8, 5);

%!demo
%! ## A small QP and its optimality conditions.
%! Hf = [2 0; 0 2]; C = [-2; -1]; A = [1 1; 1 0]; B = [2; 0];
%! [x, s, z, ok] = qpgeneral (Hf(triu (true (2))), C, A, B, [0; 0], [1; 1], [1; 1], 1e-10, 50);
%! printf ("x = [%g; %g], z = [%g; %g], converged: %d\n", x, z, ok);
%! printf ("stationarity |Hf*x + C - A'*z| = %.1e, complementarity |s.*z| = %.1e\n", ...
%!         norm (Hf * x + C - A' * z, Inf), norm (s .* z, Inf));
