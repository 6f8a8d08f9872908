function [CQ, CR, CS] = factorsets(a, d, c, nz)
% FACTORSETS  Factor sets of a tridiagonal matrix for FLUXSOLVE.
%
%   [CQ, CR, CS] = factorsets(a, d, c, nz)
%
%   For the n-by-n tridiagonal M with sub-diagonal a(2:n), diagonal d and
%   super-diagonal c(1:n-1) (vectors of n elements; a(1) and c(n) unused),
%   column l of CQ, CR and CS (n-by-(nz-2)) is the factor set of
%   M - 2*cos(l*pi/(nz-1))*I that fluxsolve takes, by elimination from the
%   last row upward: e(n) = d(n); for k = n-1 down to 1, u = c(k)/e(k+1) and
%   e(k) = d(k) - u*a(k+1); then CQ = 1./e, CR = -u and CS(k) = -CQ(k)*a(k).
%   CR(n, :) and CS(1, :) are unused and left 0. No pivoting: the shifted
%   matrices must be diagonally dominant (as the five-point operator's are),
%   else a zero pivot shows up as Inf in CQ.
%
%   Example
%     [CQ, CR, CS] = factorsets(-ones(3, 1), 4*ones(3, 1), -ones(3, 1), 9);
%     size(CQ)      % 3 7
%     CQ(3, 4)      % 1/(4 - 2*cos(pi/2)) = 0.25
%
%   See also fluxoperator, fluxsolve.
a = a(:); d = d(:); c = c(:);
n = numel(d);
N = nz - 1;
CQ = zeros(n, N - 1); CR = CQ; CS = CQ;
for l = 1:N-1
  dl = d - 2 * cos(l * pi / N);
  e = dl(n);
  CQ(n, l) = 1 / e;
  for k = n-1:-1:1
    u = c(k) / e;
    e = dl(k) - u * a(k+1);
    CQ(k, l) = 1 / e;
    CR(k, l) = -u;
  end
  CS(2:n, l) = -CQ(2:n, l) .* a(2:n);
end
end

%!test
%! ## Each set solves its shifted matrix: the upward sweep with CR, then the
%! ## downward sweep with CQ and CS, reproduces a dense solve.
%! n = 5; nz = 9;
%! a = -1 - 0.1 * (1:n)'; c = -1 + 0.1 * (1:n)'; d = 4 + (1:n)' / 10;
%! [CQ, CR, CS] = factorsets (a, d, c, nz);
%! assert (size (CQ), [n, nz - 2]);
%! b = [1; -2; 3; 0.5; 2];
%! for l = 1:nz-2
%!   M = diag (d - 2 * cos (l * pi / (nz - 1))) + diag (a(2:n), -1) + diag (c(1:n-1), 1);
%!   w = b;
%!   for k = n-1:-1:1
%!     w(k) = b(k) + CR(k, l) * w(k+1);
%!   end
%!   x = CQ(:, l) .* w;
%!   for k = 2:n
%!     x(k) += CS(k, l) * x(k-1);
%!   end
%!   assert (x, M \ b, 1e-13);
%!   assert ([CR(n, l), CS(1, l)], [0, 0]);
%! end

%!test
%! ## Row or column vectors alike.
%! [q1, r1, s1] = factorsets ([0 -1 -1], [3 3 3], [-1 -1 0], 5);
%! [q2, r2, s2] = factorsets ([0; -1; -1], [3; 3; 3], [-1; -1; 0], 5);
%! assert ({q1, r1, s1}, {q2, r2, s2});
