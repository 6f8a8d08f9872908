function P = packsym(H)
% PACKSYM  The packed upper triangle of a symmetric matrix, as the solvers and PACKEDFACTOR take it.
%
%   P = packsym(H)
%
%   H is an n-by-n matrix; P is the n*(n+1)/2-by-1 column of its upper
%   triangle taken column by column, H(i,j) (i <= j) at i + j*(j-1)/2, the
%   same as H(triu(true(n))). Only the upper triangle is read: symmetry is
%   the caller's to ensure (GRAMPACKED gives A'*A packed directly).
%
%   Example
%     P = packsym([4 1 2; 1 5 3; 2 3 6])'    % 4 1 5 2 3 6
%
%   See also unpacksym, qpgeneral, qpbound, packedfactor, grampacked.
[n, m] = size(H);
if n ~= m || ~ismatrix(H)
  error('packsym:inputSize', 'packsym: H must be square, got %d-by-%d', n, m);
end
P = H(triu(true(n)));
end

%!assert (packsym ([4 1 2; 1 5 3; 2 3 6]), [4 1 5 2 3 6]')
%!assert (packsym (zeros (0, 0)), zeros (0, 1))
%!assert (unpacksym (packsym (magic (4) + magic (4)')), magic (4) + magic (4)')

%!test
%! ## The layout grampacked makes, and the one packedfactor factors.
%! A = [1 2 0; 0 1 3; 2 0 1; 1 1 1];
%! assert (packsym (A' * A), grampacked (A));
%! U = packedfactor (3, packsym (A' * A));
%! T = triu (unpacksym (U));
%! assert (T' * T, A' * A, 1e-12);

%!error <must be square, got 2-by-3> packsym (ones (2, 3))
