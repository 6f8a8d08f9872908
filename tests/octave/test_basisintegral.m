## basisintegral: the same bits in Octave and the substitute MATLAB host, and the
## exact messages; its other tests ship with it in help/basisintegral.m.

%!test
%! G = [rand(40, 3); NaN 1 -Inf; rand(7, 3)];
%! G(3, 2) = -0;
%! out = assert_hosts_agree ("basisintegral", 1, G);

%!test
%! assert_error (@() basisintegral (), "basisintegral:nargin", "basisintegral expects exactly 1 arguments but got 0 instead");
%! assert_error (@() basisintegral (single (ones (2, 4))), "basisintegral:inputType", "basisintegral expects GNG to be a double array but got single instead");
%! assert_error (@() basisintegral (ones (5, 4)), "basisintegral:inputSize", "basisintegral expects GNG to be an array with 3(3) columns but got 4 instead");
