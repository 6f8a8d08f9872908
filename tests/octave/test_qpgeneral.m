## qpgeneral: the same bits in Octave and the substitute MATLAB host, and the
## exact messages; its other tests ship with it in help/qpgeneral.m.

%!function [H, c, A, b] = problem (n, ni, seed)
%!  ## Positive definite (a packed Gram matrix plus n*I) and strictly
%!  ## feasible (b below A times a random point).
%!  randn ("state", seed); rand ("state", seed);
%!  H = grampacked (randn (n));
%!  H(cumsum (1:n)) += n;
%!  c = 2 * randn (n, 1);
%!  A = randn (ni, n);
%!  b = A * randn (n, 1) - 0.3 * rand (ni, 1);
%!endfunction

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
