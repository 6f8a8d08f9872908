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

## A zero slack, an infinite multiplier or no iteration allowed returns the
## start unchanged with the flag false; TOL = 0 or NaN never stops early.
%!test
%! [H, c, A, b] = problem (3, 4, 3);
%! x0 = [1; 2; 3]; s0 = [1; 0.5; 2; 1]; z0 = [1; 1; 1; 1];
%! starts = {{s0, z0, 0}, {s0, z0, -2}, {[1; 0; 2; 1], z0, 10}, {s0, [1; Inf; 1; 1], 10}};
%! for k = 1:numel (starts)
%!   [s1, z1, nit] = starts{k}{:};
%!   [x, s, z, ok] = qpgeneral (H, c, A, b, x0, s1, z1, 1e300, nit);
%!   assert_same_bits (x, x0); assert_same_bits (s, s1); assert_same_bits (z, z1);
%!   assert (ok, false);
%! endfor
%! [x3, s3, z3, ok3] = qpgeneral (H, c, A, b, x0, s0, z0, 0, 3);
%! [x, s, z] = deal (x0, s0, z0);
%! for k = 1:3
%!   [x, s, z] = qpgeneral (H, c, A, b, x, s, z, NaN, 1);
%! endfor
%! assert_same_bits ([x3; s3; z3], [x; s; z]);
%! assert (ok3, false);

## Both hosts give the same bits.
%!test
%! [H, c, A, b] = problem (9, 14, 11);
%! args = {H, c, A, b, zeros(9, 1), ones(14, 1), ones(14, 1), 1e-11, int32(60)};
%! [x, s, z, ok] = qpgeneral (args{:});
%! out = assert_hosts_agree ("qpgeneral", 4, args{:});
%! assert_same_bits (x, out{1}); assert_same_bits (s, out{2});
%! assert_same_bits (z, out{3}); assert_same_bits (ok, out{4});
%! args{9} = 3; args{8} = NaN;
%! [x, s, z, ok] = qpgeneral (args{:});
%! out = assert_hosts_agree ("qpgeneral", 4, args{:});
%! assert_same_bits (x, out{1}); assert_same_bits (s, out{2});
%! assert_same_bits (z, out{3}); assert_same_bits (ok, out{4});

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

%!test
%! g = {[2 0 2], [1 1], ones(3, 2), [1 2 3], [0 0], [1 1 1], [1 1 1], 1e-8, 5};
%! assert_error (@() qpgeneral (g{1:8}), "qpgeneral:nargin", "qpgeneral expects exactly 9 arguments but got 8 instead");
%! h = g; h{1} = single (h{1});
%! assert_error (@() qpgeneral (h{:}), "qpgeneral:inputType", "qpgeneral expects H to be a double array but got single instead");
%! h = g; h{1} = [1 2];
%! assert_error (@() qpgeneral (h{:}), "qpgeneral:inputSize", "qpgeneral expects H to be an array of size n*(n+1)/2(3) but got 2 instead");
%! h = g; h{3} = ones (3);
%! assert_error (@() qpgeneral (h{:}), "qpgeneral:inputSize", "qpgeneral expects A to be an array with n(2) columns but got 3 instead");
%! h = g; h{6} = [1 1];
%! assert_error (@() qpgeneral (h{:}), "qpgeneral:inputSize", "qpgeneral expects S0 to be an array of size ni(3) but got 2 instead");
%! h = g; h{8} = true;
%! assert_error (@() qpgeneral (h{:}), "qpgeneral:inputType", "qpgeneral expects TOL to be a numeric array but got logical instead");
%! h = g; h{9} = [1 2];
%! assert_error (@() qpgeneral (h{:}), "qpgeneral:inputSize", "qpgeneral expects NIT to be a scalar array");
%!error <qpgeneral expects exactly 4 output arguments but got 5 instead> [a, b, c, d, e] = qpgeneral ([2 0 2], [1 1], ones(3, 2), [1 2 3], [0 0], [1 1 1], [1 1 1], 1e-8, 5);
