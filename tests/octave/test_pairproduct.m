## pairproduct: the same bits in Octave and the substitute MATLAB host, and the
## exact messages; its other tests ship with it in help/pairproduct.m.

%!test
%! ## Same bits from both hosts, in both precisions.
%! A = rand (13, 7); B = rand (7, 5); C = rand (13, 9); D = rand (9, 4);
%! out = assert_hosts_agree ("pairproduct", 1, A, B, C, D);
%! s = @single;
%! out = assert_hosts_agree ("pairproduct", 1, s (A), s (B), s (C), s (D));

%!test
%! assert_error (@() pairproduct (1, 1, 1), "pairproduct:nargin", "pairproduct expects exactly 4 arguments but got 3 instead");
%! assert_error (@() pairproduct (int32 (1), 1, 1, 1), "pairproduct:inputType", "pairproduct expects A to be a double or single array but got int32 instead");
%! assert_error (@() pairproduct (single (1), 1, 1, 1), "pairproduct:inputType", "pairproduct expects B to be of the same type as A (single) but got double instead");
%! assert_error (@() pairproduct (1, 1, single (1), 1), "pairproduct:inputType", "pairproduct expects C to be of the same type as A (double) but got single instead");
%! assert_error (@() pairproduct (ones (3, 2), ones (3, 4), 1, 1), "pairproduct:inputSize", "pairproduct expects B to be an array with nA(2) lines but got 3 instead");
%! assert_error (@() pairproduct (1, 1, 1, ones (2, 1)), "pairproduct:inputSize", "pairproduct expects D to be an array with nC(1) lines but got 2 instead");

%!test
%! ## Sparse factors hold only their nonzeros: refused rather than read as full.
%! assert_error (@() pairproduct (sparse (ones (3, 2)), ones (2, 1), ones (3, 1), 1), "pairproduct:inputType", "pairproduct expects A to be a double or single array but got sparse double instead");
%! assert_error (@() pairproduct (ones (3, 2), sparse (ones (2, 4)), ones (3, 1), 1), "pairproduct:inputType", "pairproduct expects B to be of the same type as A (double) but got sparse double instead");
