## packedfactor: the same bits in Octave and the substitute MATLAB host, and the
## exact messages; its other tests ship with it in help/packedfactor.m.

%!test
%! ## Same bits from both hosts, factor and solve.
%! S = rand (7); M = S' * S + 7 * eye (7);
%! A = M(triu (true (7)))';
%! B = rand (7, 3);
%! U = packedfactor (7, A);
%! out = assert_hosts_agree ("packedfactor", 1, 7, A);
%! assert_same_bits (U, out{1});
%! out = assert_hosts_agree ("packedfactor", 1, 7, U, B);

%!test
%! assert_error (@() packedfactor (2), "packedfactor:nargin", "packedfactor expects at least 2 arguments but got 1 instead");
%! assert_error (@() packedfactor (true, [1 2 3]), "packedfactor:inputType", "packedfactor expects N to be a numeric array but got logical instead");
%! assert_error (@() packedfactor (-1, []), "packedfactor:inputSize", "packedfactor expects N to be an order from 0 to 65535 but got -1 instead");
%! assert_error (@() packedfactor (2.9, 1:4), "packedfactor:inputSize", "packedfactor expects A to be an array of size n*(n+1)/2(3) but got 4 instead");
%! assert_error (@() packedfactor (2, [4 2 3], ones (3, 1)), "packedfactor:inputSize", "packedfactor expects B to be an array with n(2) lines but got 3 instead");
