function varargout = grampacked(varargin)
% GRAMPACKED  Gram matrix A'*A of the columns of A, in packed upper storage.
%
%   G = grampacked(A)
%
%   Returns the upper triangle of A'*A packed column by column:
%   (A'*A)(i,j), i <= j, at position i + j*(j-1)/2. This is the layout that
%   packedfactor takes, so the normal equations of a least-squares problem
%   can be factored and solved without forming the full matrix.
%
%   Input
%     A   double or single, m-by-n (further dimensions count as columns);
%         at most 65535 columns.
%
%   Output
%     G   the class of A, n*(n+1)/2-by-1. Each element is the dot product of
%         two columns in the precision of A. With no rows G holds zeros; with
%         no columns it is 0-by-1.
%
%   Errors
%     grampacked:nargin     not exactly 1 argument.
%     grampacked:inputType  A neither double nor single.
%     grampacked:inputSize  A with more than 65535 columns.
%     grampacked:nargout    more than one output.
%   Sizes past 32 bits (2147483647) and counts that are not finite 32-bit
%   numbers after truncation are refused with their true value.
%
%   Example
%     G = grampacked([1 2; 3 4]);       % [10; 14; 20]
%     U = packedfactor(2, G);
%     x = packedfactor(2, U, [1; 1]);   % solves (A'*A)*x = [1; 1]
%
%   See also packedfactor, pairproduct.

% Runs only when the compiled module, which stands before this file on the
% path, is missing.
missingmodule(mfilename);
end

%!test
%! assert (grampacked ([1 2; 3 4]), [10; 14; 20]);
%! g = grampacked (single ([1 2; 3 4]));
%! assert (class (g), "single");
%! assert (g, single ([10; 14; 20]));
%! assert (grampacked (zeros (0, 3)), zeros (6, 1));
%! assert (size (grampacked (ones (4, 0))), [0 1]);

%!test
%! ## The packed layout round trip: Gram matrix, factor, solve the normal equations.
%! A = [2 1 0; 1 3 1; 0 1 4; 1 0 1; 2 2 2];
%! x = [0.5; -2; 3];
%! G = grampacked (A);
%! M = A' * A;
%! assert (G, M(triu (true (3))), 1e-14);
%! U = packedfactor (3, G);
%! assert (packedfactor (3, U, A' * (A * x)), x, 1e-12);

%!error <grampacked expects exactly 1 output arguments but got 2 instead> [a, b] = grampacked (1);
