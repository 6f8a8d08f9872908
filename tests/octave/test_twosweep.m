## twosweep: the same bits in Octave and the substitute MATLAB host, and the
## exact messages; its other tests ship with it in help/twosweep.m.

%!test
%! ## Same bits from both hosts.
%! na = 9; nb = 14;
%! A = 0.1 * rand (na, nb); B = 0.1 * rand (nb, na);
%! a1 = rand (na, 1); b1 = rand (nb, 1); b0 = rand (nb, 1);
%! [xa, xb] = twosweep (a1, b1, b0, A, B, 7);
%! out = assert_hosts_agree ("twosweep", 2, a1, b1, b0, A, B, 7);
%! assert_same_bits (xa, out{1});
%! assert_same_bits (xb, out{2});

%!test
%! a = [1; 2]; b = [1; 2; 3];
%! assert_error (@() twosweep (a, b, b, ones (2, 3), ones (3, 2)), "twosweep:nargin", "twosweep expects exactly 6 arguments but got 5 instead");
%! assert_error (@() twosweep (a, b, a, ones (2, 3), ones (3, 2), 1), "twosweep:inputSize", "twosweep expects b0 to be an array of size nb(3) but got 2 instead");
%! assert_error (@() twosweep (a, b, b, ones (5, 1), ones (3, 2), 1), "twosweep:inputSize", "twosweep expects A to be an array of size na*nb(6) but got 5 instead");
%! assert_error (@() twosweep (a, b, b, ones (2, 3), single (ones (3, 2)), 1), "twosweep:inputType", "twosweep expects B to be a double array but got single instead");
%! assert_error (@() twosweep (a, b, b, ones (2, 3), ones (3, 2), -1), "twosweep:inputSize", "twosweep expects ni to be a sweep count from 0 to 2147483647 but got -1 instead");
