function varargout = packedfactor(varargin)
% PACKEDFACTOR  Cholesky factor of a packed symmetric matrix, and solves with it.
%
%   U = packedfactor(N, A)
%   X = packedfactor(N, U, B)
%
%   With two arguments, factors the symmetric positive definite matrix of
%   order N held in A as its upper triangle packed column by column
%   (A(i,j), i <= j, at position i + j*(j-1)/2), and returns the upper
%   triangular U with A = U'*U in the same packed layout and the same shape
%   as A. With three arguments, U must be such a packed factor and the result
%   is the solution X of (U'*U)*X = B.
%
%   Inputs
%     N   numeric scalar: the order n, truncated toward zero; 0 to 65535.
%     A   double, n*(n+1)/2 elements in any shape: the packed matrix.
%     U   double, n*(n+1)/2 elements: a packed factor from the first form.
%     B   double, n-by-m: right-hand sides, one per column.
%
%   Output
%     U   double, the size of A: the packed factor.
%     X   double, n-by-m: the solutions.
%
%   A matrix that is not positive definite raises no error and sets no
%   flag: U then holds what the factorisation left when it met the first
%   non-positive pivot, and solves with it are meaningless. To check, look
%   at U's diagonal, which sits at positions cumsum(1:n):
%     d = U(cumsum(1:n)); ok = all(d > 0)   % false when the factor failed
%   Order 0 gives empty results of the shapes above.
%
%   Errors
%     packedfactor:nargin     fewer than 2 or more than 3 arguments.
%     packedfactor:inputType  N not numeric; A or B not double.
%     packedfactor:inputSize  N not a scalar or not an order from 0 to 65535;
%                             A without n*(n+1)/2 elements; B without n rows.
%     packedfactor:nargout    more than one output (tested before B).
%   Sizes past 32 bits (2147483647) and counts that are not finite 32-bit
%   numbers after truncation are refused with their true value.
%
%   Example
%     M = [4 2 1; 2 5 3; 1 3 6];
%     U = packedfactor(3, M(triu(true(3))));
%     X = packedfactor(3, U, [1; 2; 3]);    % equals M \ [1; 2; 3]
%
%   See also packsym, unpacksym, grampacked, twosweep.

% Runs only when the compiled module, which stands before this file on the
% path, is missing.
missingmodule(mfilename);
end

%!test
%! M = [4 2 1; 2 5 3; 1 3 6];
%! A = M(triu (true (3)));
%! U = packedfactor (3, A);
%! R = zeros (3); R(triu (true (3))) = U;
%! assert (R, chol (M), 1e-14);
%! B = [1 -1; 2 0; 3 4];
%! assert (packedfactor (3, U, B), M \ B, 1e-13);

%!test
%! assert (size (packedfactor (0, zeros (0, 3))), [0 3]);
%! assert (size (packedfactor (0, [], zeros (0, 2))), [0 2]);
%! packedfactor (3, [1 2 1 0 0 1]);   # not positive definite: no error

%!error <packedfactor expects exactly 1 output arguments but got 2 instead> [a, b] = packedfactor (2, [4 2 3], single (1));
