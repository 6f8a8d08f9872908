%!test
%! ## Enough sweeps reach the direct solution of [I A; B I] * [xa; xb] = [a1; b1].
%! A = [0.25 0.125 -0.25; -0.5 0.25 0.375]; B = [0.5 -0.375; 0.125 0.25; -0.25 0.125];
%! a1 = [1; -2]; b1 = [0.5; 3; -1];
%! x = [eye(2) A; B eye(3)] \ [a1; b1];
%! [xa, xb] = twosweep (a1, b1, [1; 2; 3], A, B, 80);
%! assert ([xa; xb], x, 1e-14);
%! [xa, xb] = twosweep (a1, b1, [1 2 3], A(:)', B, 1);
%! assert (xa, a1 - A * [1; 2; 3], eps);
%! assert (xb, b1 - B * xa, eps);
%!test
%! [xa, xb] = twosweep ([1; 2], [3; 4; 5], [6; 7; 8], ones (2, 3), ones (3, 2), 0);
%! assert (xa, [0; 0]);
%! assert (xb, [6; 7; 8]);
%! [xa, xb] = twosweep ([], [3; 4], [0; 0], [], [], 5);
%! assert (size (xa), [0 1]);
%! assert (xb, [3; 4]);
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
%!error <twosweep expects exactly 2 output arguments but got 3 instead> [x, y, z] = twosweep (1, 1, 1, 1, 1, 1);
