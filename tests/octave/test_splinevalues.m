%!shared T
%! T = [0 0 0 0 1 2 3 3 3 3];
%!test
%! B = splinevalues (T, 4, [0 0.5 1 2 2.5 3]);
%! assert (size (B), [6, 6]);
%! assert (sum (B), ones (1, 6), 1e-15);
%! assert (B(:, 1), [1; 0; 0; 0; 0; 0]);
%! assert (B(:, end), [0; 0; 0; 0; 0; 1]);
%!test
%! ## Order 1 is the indicator of the interval; an interior knot takes the
%! ## interval to its left.
%! assert (splinevalues ([0 1 2 3], 1, [0.5 1 3]), [1 1 0; 0 0 0; 0 0 1]);
%! assert (splinevalues ([0 0 1 1 2 2], 2, 1), [0; 1; 0; 0]);
%!test
%! assert (splinevalues (T, 4.7, 0.5), splinevalues (T, int8 (4), 0.5));
%! assert (size (splinevalues (T, 4, [])), [6, 0]);
%! ## Unplaceable abscissae: zero columns, later ones still placed.
%! B = splinevalues (T, 4, [-1 2.5 NaN 1.5 4]);
%! assert (B(:, [1 3 5]), zeros (6, 3));
%! assert (B(:, [2 4]), [splinevalues(T, 4, 2.5), splinevalues(T, 4, 1.5)]);
%! assert (splinevalues (T, 4, [2.5 1.5])(:, 2), zeros (6, 1));
%!test
%! X = [-0.5, sort(3 * rand(1, 40)), NaN, 1.25, 3, 7];
%! for k = 1:4
%!   out = assert_hosts_agree ("splinevalues", 1, T, k, X);
%! endfor
%!test
%! assert_error (@() splinevalues (T, 4), "splinevalues:nargin", "splinevalues expects exactly 3 arguments but got 2 instead");
%! assert_error (@() splinevalues (single (T), 4, 1), "splinevalues:inputType", "splinevalues expects T to be a double array but got single instead");
%! assert_error (@() splinevalues (T, true, 1), "splinevalues:inputType", "splinevalues expects K to be a numeric array but got logical instead");
%! assert_error (@() splinevalues (T, [4 4], 1), "splinevalues:inputSize", "splinevalues expects K to be a scalar array");
%! assert_error (@() splinevalues (T, 4, int32 (1)), "splinevalues:inputType", "splinevalues expects X to be a double array but got int32 instead");
%! assert_error (@() splinevalues (T, 0.5, 1), "splinevalues:inputSize", "splinevalues expects K to be at least 1 but got 0 instead");
%! assert_error (@() splinevalues (T, 6, 1), "splinevalues:inputSize", "splinevalues expects T to be an array of at least 2*K(12) elements but got 10 instead");
%!error <splinevalues expects exactly 1 output arguments but got 2 instead> [a, b] = splinevalues ([0 1], 1, 0.5);
