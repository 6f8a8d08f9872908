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
%     TOL  numeric scalar: tolerance on the largest residual (0 or NaN is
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
%     OK   logical scalar: true when the last step met the tolerance.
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
%   See also QPBOUND, GRAMPACKED, PACKEDFACTOR.
error('fluxkernels:missingModule', 'qpgeneral: the compiled module is missing; build the toolbox first (bash scripts/setup.sh) and add build/octave to the path');
