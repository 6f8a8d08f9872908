function varargout = qpbound(varargin)
% QPBOUND  Convex quadratic programme with a sign bound on every variable.
%
%   [X, Z, OK] = qpbound(H, C, A, X0, Z0, TOL, NIT)
%
%   Minimises 1/2*x'*Hf*x + C'*x subject to sign(A)*x >= 0 by a primal-dual
%   interior-point method with Mehrotra's predictor-corrector steps. Along
%   with x it carries the bound multipliers z; at a solution Hf*x + C = z,
%   x and z lie in the orthant that A selects and x.*z = 0. A positive A
%   keeps x and z non-negative, a negative A non-positive; with A zero or
%   NaN nothing is bounded and every step is 0.99 of the full Newton step.
%   Otherwise each step goes 0.99 of the way to the boundary of the orthant.
%   The iteration stops when the largest component of a step (before the
%   0.99 scaling) is strictly below TOL, after NIT steps, or on numerical
%   trouble: a zero in x at the start of a step, or a matrix
%   Hf + diag(z./x) that is not positive definite. Trouble is never an
%   error: the last iterate comes back with OK false.
%
%   Inputs (n = numel(C))
%     H    double, n*(n+1)/2 elements: the symmetric Hessian Hf as its upper
%          triangle column by column (Hf(triu(true(n))), or GRAMPACKED).
%     C    double, n elements: the linear term.
%     A    numeric scalar: its sign selects the orthant.
%     X0   double, n elements: starting x, strictly inside the orthant.
%     Z0   double, n elements: starting z, strictly inside the orthant.
%     TOL  numeric scalar: tolerance on the largest step component,
%          absolute and in the problem's own units, so any size is taken
%          (0 or NaN is never met, so all NIT steps run).
%     NIT  numeric scalar: most steps to take, truncated toward zero; 0 or
%          less returns the start with OK false.
%   Vectors may be rows or columns. With n = 0 the outputs are empty and OK
%   is true once a step is allowed and TOL is positive.
%
%   Outputs
%     X    double, n-by-1: the last iterate x.
%     Z    double, n-by-1: the last multipliers z.
%     OK   logical scalar: true when the last step met the tolerance and
%          X and Z are finite (never true beside a NaN or an infinity).
%
%   When OK is false nothing is raised and X, Z are simply the last iterate:
%   NIT steps ran out, TOL was 0, NaN or too small for rounding, or the
%   iteration stopped on numerical trouble (a zero in x, or a matrix
%   Hf + diag(z./x) that is not positive definite). Check Hf*x + C = z and
%   the bounds on what came back, then allow more steps, loosen TOL, start
%   strictly inside the orthant (X0 and Z0 of ones will do for A > 0) or
%   make Hf positive definite.
%
%   Errors
%     qpbound:nargin     not exactly 7 inputs.
%     qpbound:inputType  H, C, X0 or Z0 not double; A, NIT or TOL not
%                        numeric (NIT is checked before TOL).
%     qpbound:inputSize  H, X0 or Z0 of the wrong size; A, NIT or TOL not
%                        scalar.
%     qpbound:nargout    more than 3 outputs requested.
%   Sizes past 32 bits (2147483647) and counts that are not finite 32-bit
%   numbers after truncation are refused with their true value.
%
%   Example
%     % minimise x1^2 + x2^2 - 2*x1 + x2 subject to x >= 0
%     [x, z, ok] = qpbound([2; 0; 2], [-2; 1], 1, [1; 1], [1; 1], 1e-10, 50)
%     % x is close to [1; 0], z to [0; 1], ok is true
%
%   See also qpgeneral, packsym, grampacked, packedfactor.

% Runs only when the compiled module, which stands before this file on the
% path, is missing.
missingmodule(mfilename);
end

%!function [H, c, Hf] = problem (n, seed)
%!  randn ("state", seed);
%!  R = randn (n);
%!  Hf = R' * R + n * eye (n);
%!  H = Hf(triu (true (n)));
%!  c = 3 * randn (n, 1);
%!endfunction

%!function [x, z, e] = one_step (Hf, c, a, x, z)
%!  ## One predictor-corrector step written with dense algebra.
%!  w = z ./ x;
%!  M = Hf + diag (w);
%!  p = M \ (Hf * x + c);
%!  q = z - w .* p;
%!  k = [x(p * a > 0) ./ p(p * a > 0); z(q * a > 0) ./ q(q * a > 0)];
%!  al = min ([1; k]);
%!  Sa = sum ((x - al * p) .* (z - al * q));
%!  v = (Sa / sum (x .* z)) ^ 2 * (Sa / numel (x));
%!  f = (q .* p - v) ./ x;
%!  p = p + M \ f;
%!  q = f + z - w .* p;
%!  k = [x(p * a > 0) ./ p(p * a > 0); z(q * a > 0) ./ q(q * a > 0)];
%!  tau = 0.99 * min ([1; k]);
%!  x = x - tau * p;
%!  z = z - tau * q;
%!  e = max (abs (p));
%!endfunction

## Converges to the optimum that Octave's own qp finds, meeting the
## optimality conditions.
%!test
%! for n = [3 7 12]
%!   [H, c, Hf] = problem (n, n);
%!   [x, z, ok] = qpbound (H, c, 1, ones (n, 1), ones (n, 1), 1e-10, 100);
%!   assert (ok);
%!   assert (islogical (ok));
%!   xq = qp (ones (n, 1), Hf, c, [], [], zeros (n, 1), []);
%!   assert (x, xq, 1e-8);
%!   assert (Hf * x + c, z, 1e-8);
%!   assert (all (x > 0) && all (z > 0));
%!   assert (x .* z, zeros (n, 1), 1e-8);
%! endfor

## One iteration is one predictor-corrector step, for either orthant or none.
%!test
%! [H, c, Hf] = problem (5, 2);
%! x0 = linspace (0.3, 2, 5)'; z0 = linspace (1.5, 0.2, 5)';
%! for a = [1, -2, 0]
%!   sg = sign (a) + (a == 0);
%!   [xr, zr, e] = one_step (Hf, sg * c, a, sg * x0, sg * z0);
%!   [x, z, ok] = qpbound (H, sg * c, a, sg * x0, sg * z0, 2 * e, 1);
%!   assert (x, xr, 1e-12 * max (1, norm (xr, Inf)));
%!   assert (z, zr, 1e-12 * max (1, norm (zr, Inf)));
%!   assert (ok);
%!   [~, ~, ok] = qpbound (H, sg * c, a, sg * x0, sg * z0, e / 2, 1);
%!   assert (! ok);
%! endfor

%!test
%! [x, z, ok] = qpbound ([], [], 1, [], [], 1e-8, 1);
%! assert (size (x), [0 1]); assert (size (z), [0 1]); assert (ok);

%!error <qpbound expects exactly 3 output arguments but got 4 instead> [a, b, c, d] = qpbound ([2 0 2], [1 1], 1, [1 1], [1 1], 1e-8, 5);
