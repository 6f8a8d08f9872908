## qpbound: the same bits in Octave and the substitute MATLAB host, and the
## exact messages; its other tests ship with it in help/qpbound.m.

%!function [H, c] = problem (n, seed)
%!  ## Positive definite: a Gram matrix, packed by grampacked, plus n*I.
%!  randn ("state", seed);
%!  H = grampacked (randn (n));
%!  H(cumsum (1:n)) += n;
%!  c = 3 * randn (n, 1);
%!endfunction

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
