## splinevalues: the same bits in Octave and the substitute MATLAB host, and the
## exact messages; its other tests ship with it in help/splinevalues.m.

%!shared T
%! T = [0 0 0 0 1 2 3 3 3 3];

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
