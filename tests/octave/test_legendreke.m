%!test
%! assert (abs (legendreke (0, 1) - pi/2) <= 2e-8);
%! assert (abs (legendreke (0, 2) - pi/2) <= 2e-8);
%! assert (legendreke (1, 1), Inf);
%! assert (legendreke (1, 0), 1);
%! assert (isnan (legendreke ([-0.5 1.5 NaN], 1)));
%! assert (isnan (legendreke ([-0.5 1.5 NaN], 2)));
%!test
%! ## KIND is truncated toward zero: 1.2 and 1.9 select K; 0, 2 and NaN select E.
%! m = [0.1 0.5 0.9];
%! for kind = {1.2, 1.9, int8(1)}
%!   assert (legendreke (m, kind{1}), legendreke (m, 1));
%! endfor
%! for kind = {0, 2, NaN, -1}
%!   assert (legendreke (m, kind{1}), legendreke (m, 3));
%! endfor
%! assert (legendreke (0.5, 1) != legendreke (0.5, 2));
%!test
%! assert (size (legendreke (rand (3, 4), 1)), [3 4]);
%! assert (size (legendreke (zeros (0, 5), 2)), [0 5]);
%!test
%! M = [linspace(0, 1, 48), -1e-17, -0.5, 1.5, NaN, Inf, -Inf, 1 - eps, eps];
%! M = reshape (M, 4, 14);
%! for kind = [1 2]
%!   out = assert_hosts_agree ("legendreke", 1, M, kind);
%! endfor
%!test
%! assert_error (@() legendreke (0.5), "legendreke:nargin", "legendreke expects exactly 2 arguments but got 1 instead");
%! assert_error (@() legendreke (single (0.5), 1), "legendreke:inputType", "legendreke expects M to be a double array but got single instead");
%! assert_error (@() legendreke (0.5, true), "legendreke:inputType", "legendreke expects KIND to be a numeric array but got logical instead");
%! assert_error (@() legendreke (0.5, [1 2]), "legendreke:inputSize", "legendreke expects KIND to be a scalar array");
%!error <legendreke expects exactly 1 output arguments but got 2 instead> [a, b] = legendreke (0.5, 1);
