%!test
%! assert (grampacked ([1 2; 3 4]), [10; 14; 20]);
%! g = grampacked (single ([1 2; 3 4]));
%! assert (class (g), "single");
%! assert (g, single ([10; 14; 20]));
%! assert (grampacked (zeros (0, 3)), zeros (6, 1));
%! assert (size (grampacked (ones (4, 0))), [0 1]);
%!test
%! ## The packed layout round trip: Gram matrix, factor, solve the normal equations.
%! A = [2 1 0; 1 3 1; 0 1 4; 1 0 1; 2 2 2];
%! x = [0.5; -2; 3];
%! G = grampacked (A);
%! M = A' * A;
%! assert (G, M(triu (true (3))), 1e-14);
%! U = packedfactor (3, G);
%! assert (packedfactor (3, U, A' * (A * x)), x, 1e-12);
%!test
%! ## Same bits from both hosts, in both precisions.
%! A = rand (23, 8);
%! out = assert_hosts_agree ("grampacked", 1, A);
%! out = assert_hosts_agree ("grampacked", 1, single (A));
%!test
%! assert_error (@() grampacked (), "grampacked:nargin", "grampacked expects exactly 1 arguments but got 0 instead");
%! assert_error (@() grampacked (int8 ([1 2])), "grampacked:inputType", "grampacked expects A to be a double or single array but got int8 instead");
%! assert_error (@() grampacked (zeros (0, 65536)), "grampacked:inputSize", "grampacked expects A to be an array with at most 65535 columns but got 65536 instead");
%!error <grampacked expects exactly 1 output arguments but got 2 instead> [a, b] = grampacked (1);
