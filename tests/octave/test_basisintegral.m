%!test
%! n = 11; x = linspace (0, 1, n)';
%! F = basisintegral ([ones(n, 1), x - 1, x.^2]);
%! assert (size (F), [n, 3]);
%! assert (F(:, 1), -(n - 1 - (0:n-1)') / (n - 1), 1e-15);
%! assert (F(:, 2), (x - 1).^2 / 2, 1e-15);
%! assert (F(n, :), [0 0 0]);
%!test
%! assert (basisintegral (zeros (0, 3)), zeros (0, 3));
%! assert (basisintegral ([NaN Inf 2]), [0 0 0]);
%!test
%! G = [rand(40, 3); NaN 1 -Inf; rand(7, 3)];
%! G(3, 2) = -0;
%! out = assert_hosts_agree ("basisintegral", 1, G);
%!test
%! assert_error (@() basisintegral (), "basisintegral:nargin", "basisintegral expects exactly 1 arguments but got 0 instead");
%! assert_error (@() basisintegral (single (ones (2, 4))), "basisintegral:inputType", "basisintegral expects GNG to be a double array but got single instead");
%! assert_error (@() basisintegral (ones (5, 4)), "basisintegral:inputSize", "basisintegral expects GNG to be an array with 3(3) columns but got 4 instead");
%!error <basisintegral expects exactly 1 output arguments but got 2 instead> [a, b] = basisintegral (ones (2, 3));
