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

## The negative orthant mirrors the positive one exactly.
%!test
%! [H, c] = problem (6, 4);
%! x0 = linspace (0.5, 1.5, 6)'; z0 = ones (6, 1);
%! for nit = [1 4 50]
%!   [xp, zp, okp] = qpbound (H, c, 3, x0, z0, 1e-9, nit);
%!   [xn, zn, okn] = qpbound (H, -c, int16 (-1), -x0, -z0, 1e-9, nit);
%!   assert_same_bits (xn, -xp); assert_same_bits (zn, -zp);
%!   assert (okn, okp);
%! endfor

## A zero in X0, no iteration allowed or a matrix that is not positive
## definite returns the start unchanged with the flag false; TOL = 0 or NaN
## runs every iteration.
%!test
%! [H, c] = problem (3, 5);
%! x0 = [1; 2; 0.5]; z0 = [0.5; 1; 2];
%! runs = {{H, [1; 0; 0.5], 10}, {H, x0, 0}, {H, x0, -1}, {-10 * [1; 0; 1; 0; 0; 1], x0, 10}};
%! for k = 1:numel (runs)
%!   [h, x1, nit] = runs{k}{:};
%!   [x, z, ok] = qpbound (h, c, 1, x1, z0, 1e300, nit);
%!   assert_same_bits (x, x1); assert_same_bits (z, z0);
%!   assert (ok, false);
%! endfor
%! [x3, z3, ok3] = qpbound (H, c, 1, x0, z0, NaN, 3);
%! [x, z] = deal (x0, z0);
%! for k = 1:3
%!   [x, z] = qpbound (H, c, 1, x, z, 0, 1);
%! endfor
%! assert_same_bits ([x3; z3], [x; z]);
%! assert (ok3, false);

## Both hosts give the same bits.
%!test
%! [H, c] = problem (10, 6);
%! for args = {{H, c, 1, ones(10, 1), ones(10, 1), 1e-12, 80}, ...
%!             {H, -c, -0.5, -ones(10, 1), -ones(10, 1), NaN, int8(3)}, ...
%!             {H, c, 0, ones(10, 1), 1e-3 * ones(10, 1), 0, 2}}
%!   [x, z, ok] = qpbound (args{1}{:});
%!   out = assert_hosts_agree ("qpbound", 3, args{1}{:});
%!   assert_same_bits (x, out{1}); assert_same_bits (z, out{2}); assert_same_bits (ok, out{3});
%! endfor

%!test
%! [x, z, ok] = qpbound ([], [], 1, [], [], 1e-8, 1);
%! assert (size (x), [0 1]); assert (size (z), [0 1]); assert (ok);

%!test
%! g = {[2 0 2], [1 1], 1, [1 1], [1 1], 1e-8, 5};
%! assert_error (@() qpbound (g{1:6}), "qpbound:nargin", "qpbound expects exactly 7 arguments but got 6 instead");
%! h = g; h{1} = [1 2 3 4];
%! assert_error (@() qpbound (h{:}), "qpbound:inputSize", "qpbound expects H to be an array of size n*(n+1)/2(3) but got 4 instead");
%! h = g; h{3} = true;
%! assert_error (@() qpbound (h{:}), "qpbound:inputType", "qpbound expects A to be a numeric array but got logical instead");
%! h = g; h{5} = [1 1 1];
%! assert_error (@() qpbound (h{:}), "qpbound:inputSize", "qpbound expects Z0 to be an array of size n(2) but got 3 instead");
%! h = g; h{6} = "x"; h{7} = [1 2];
%! assert_error (@() qpbound (h{:}), "qpbound:inputSize", "qpbound expects NIT to be a scalar array");
%! h = g; h{6} = "x";
%! assert_error (@() qpbound (h{:}), "qpbound:inputType", "qpbound expects TOL to be a numeric array but got char instead");
%!error <qpbound expects exactly 3 output arguments but got 4 instead> [a, b, c, d] = qpbound ([2 0 2], [1 1], 1, [1 1], [1 1], 1e-8, 5);
