## legendreke: the same bits in Octave and the substitute MATLAB host, and the
## exact messages; its other tests ship with it in help/legendreke.m.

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
