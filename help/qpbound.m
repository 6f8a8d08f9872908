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
%     TOL  numeric scalar: tolerance on the largest step component (0 or
%          NaN is never met, so all NIT steps run).
%     NIT  numeric scalar: most steps to take, truncated toward zero; 0 or
%          less returns the start with OK false.
%   Vectors may be rows or columns. With n = 0 the outputs are empty and OK
%   is true once a step is allowed and TOL is positive.
%
%   Outputs
%     X    double, n-by-1: the last iterate x.
%     Z    double, n-by-1: the last multipliers z.
%     OK   logical scalar: true when the last step met the tolerance.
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
%   See also QPGENERAL, GRAMPACKED, PACKEDFACTOR.
error('fluxkernels:missingModule', 'qpbound: the compiled module is missing; build the toolbox first (bash scripts/setup.sh) and add build/octave to the path');
