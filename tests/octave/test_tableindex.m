## tableindex: the same bits in Octave and the substitute MATLAB host, and the
## exact messages; its other tests ship with it in help/tableindex.m.

%!test
%! T = cumsum (rand (1, 30));
%! X = [-1 sort(rand(1, 50) * 16) 20 NaN 3 (T(1:3) + T(2:4)) / 2];
%! for w = [0 1]
%!   out = assert_hosts_agree ("tableindex", 1, T, X, w);
%! endfor

%!test
%! assert_error (@() tableindex (1, 1), "tableindex:nargin", "tableindex expects exactly 3 arguments but got 2 instead");
%! assert_error (@() tableindex (single (1), {}, {}), "tableindex:inputType", "tableindex expects T to be a double array but got single instead");
%! assert_error (@() tableindex ([], {}, {}), "tableindex:emptyT", "lowslot/nearslot cannot work with an empty table T");
%! assert_error (@() tableindex (1, true, {}), "tableindex:inputType", "tableindex expects X to be a double array but got logical instead");
%! assert_error (@() tableindex (1, 1, {}), "tableindex:inputType", "tableindex expects W to be a numeric array but got cell instead");
%! assert_error (@() tableindex (1, 1, [0 0]), "tableindex:inputSize", "tableindex expects W to be a scalar array");
