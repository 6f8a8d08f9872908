## grampacked: the same bits in Octave and the substitute MATLAB host, and the
## exact messages; its other tests ship with it in help/grampacked.m.

%!test
%! ## Same bits from both hosts, in both precisions.
%! A = rand (23, 8);
%! out = assert_hosts_agree ("grampacked", 1, A);
%! out = assert_hosts_agree ("grampacked", 1, single (A));

%!test
%! assert_error (@() grampacked (), "grampacked:nargin", "grampacked expects exactly 1 arguments but got 0 instead");
%! assert_error (@() grampacked (int8 ([1 2])), "grampacked:inputType", "grampacked expects A to be a double or single array but got int8 instead");
%! assert_error (@() grampacked (zeros (0, 65536)), "grampacked:inputSize", "grampacked expects A to be an array with at most 65535 columns but got 65536 instead");
