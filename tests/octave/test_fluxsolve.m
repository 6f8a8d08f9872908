## Factor sets of M - 2*cos(l*pi/N)*I, l = 1..N-1, for a tridiagonal M given
## by its sub-diagonal a, diagonal d and super-diagonal c, by elimination from
## the last row upward.
%!function [cq, cr, cs] = factor_sets (a, d, c, nz)
%!  n = numel (d);  N = nz - 1;
%!  cq = zeros (n, N - 1);  cr = cq;  cs = cq;
%!  for l = 1:N-1
%!    dl = d - 2 * cos (l * pi / N);
%!    e = dl(n);  cq(n, l) = 1 / e;
%!    for k = n-1:-1:1
%!      u = c(k) / e;
%!      e = dl(k) - u * a(k+1);
%!      cq(k, l) = 1 / e;  cr(k, l) = -u;
%!    endfor
%!    cs(2:n, l) = -cq(2:n, l) .* a(2:n);
%!  endfor
%!endfunction

%!function [args, M] = problem (nz, nr)
%!  n = nr - 2;
%!  bias = 0.5 ./ ((1:n)' + 0.5);
%!  a = -0.8 * (1 + bias);  c = -0.8 * (1 - bias);  d = 3.6 + 0.1 * rand (n, 1);
%!  M = diag (d) + diag (a(2:end), -1) + diag (c(1:end-1), 1);
%!  [cq, cr, cs] = factor_sets (a, d, c, nz);
%!  args = {randn(2*(nz+nr-2), 1), randn(nz-2, n), 1 + rand(1, n), cq, cr(:)', cs(:), 3, 0.25, 0};
%!endfunction

%!test
%! ## Every interior equation holds to rounding and the boundary is FB.
%! for g = [5 3; 9 3; 17 3; 33 3; 17 8]'
%!   nz = g(1);  nr = g(2);
%!   [args, M] = problem (nz, nr);
%!   [FB, JY, CX, ~, ~, ~, CI, CO] = args{:};
%!   F = fluxsolve (args{:});
%!   assert (size (F), [nz nr]);
%!   n = nr - 2;
%!   edge = [F(:,1); reshape(F([1 nz], 2:nr-1), [], 1); F(:,nr)];
%!   assert (edge, FB);
%!   G = JY .* CX;
%!   G(:,1) += CI * F(2:nz-1, 1);
%!   G(:,n) += CO * F(2:nz-1, nr);
%!   X = F(:, 2:nr-1);
%!   R = X(2:nz-1, :) * M.' - X(1:nz-2, :) - X(3:nz, :) - 2 * G;
%!   assert (max (abs (R(:))) < 1e-13 * max (abs (F(:))));
%! endfor

%!test
%! ## Both hosts give the same bits, with and without a shift.
%! for dz = [0 0.375 NaN]
%!   args = problem (17, 6);
%!   args{9} = dz;
%!   args{8} = single (-1.5);
%!   out = assert_hosts_agree ("fluxsolve", 1, args{:});
%! endfor

%!test
%! ## DZ = 1 moves a map linear in z onto the next row.
%! nz = 9;  nr = 4;  n = nr - 2;
%! [cq, cr, cs] = factor_sets (zeros (n, 1), 2 * ones (n, 1), zeros (n, 1), nz);
%! L = (0:nz-1)' * [0.5 0.25 -1 2] + [1 2 3 4];
%! FB = [L(:,1); reshape(L([1 nz], 2:nr-1), [], 1); L(:,nr)];
%! F = fluxsolve (FB, ones (nz-2, n), zeros (n, 1), cq, cr, cs, 0, 0, 1);
%! assert (F, (1:nz)' * [0.5 0.25 -1 2] + [1 2 3 4], 1e-14);

%!test
%! A = {zeros(14,1), zeros(3,2), zeros(2,1), zeros(6,1), zeros(6,1), zeros(6,1), 0, 0, 0};
%! e = "fluxsolve expects ";
%! assert_error (@() fluxsolve (A{1:8}), "fluxsolve:nargin", [e "exactly 9 arguments but got 8 instead"]);
%! B = A;  B{1} = zeros (13, 1);
%! assert_error (@() fluxsolve (B{:}), "fluxsolve:inputSize", [e "FB to be an array of size 2*(nz+nr-2)(14) but got 13 instead"]);
%! B = A;  B{2} = zeros (4, 2);  B{1} = zeros (16, 1);
%! assert_error (@() fluxsolve (B{:}), "fluxsolve:inputSize", [e "JY to be an array with 2^K-1 lines (K >= 2) and at least 1 column (nz-1 a power of two, nz >= 5, nr >= 3) but got 4 lines and 2 columns instead"]);
%! [~, id, msg] = assert_hosts_agree ("fluxsolve", 1, B{:});
%! assert (! isempty (id));
%! assert ({id, msg}, {"fluxsolve:inputSize", [e "JY to be an array with 2^K-1 lines (K >= 2) and at least 1 column (nz-1 a power of two, nz >= 5, nr >= 3) but got 4 lines and 2 columns instead"]});
%! B = A;  B{4} = zeros (1, 5);
%! assert_error (@() fluxsolve (B{:}), "fluxsolve:inputSize", [e "CQ to be an array of size (nr-2)*(nz-2)(6) but got 5 instead"]);
%! B = A;  B{7} = true;
%! assert_error (@() fluxsolve (B{:}), "fluxsolve:inputType", [e "CI to be a numeric array but got logical instead"]);
%! B = A;  B{9} = [1 2];
%! assert_error (@() fluxsolve (B{:}), "fluxsolve:inputSize", [e "DZ to be a scalar array"]);
%!error <fluxsolve expects exactly 1 output arguments but got 2 instead> [a, b] = fluxsolve (zeros(14,1), zeros(3,2), zeros(2,1), zeros(6,1), zeros(6,1), zeros(6,1), 0, 0, 0);
