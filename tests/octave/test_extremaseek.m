## extremaseek: the same bits in Octave and the substitute MATLAB host, and the
## exact messages; its other tests ship with it in help/extremaseek.m.

%!test
%! a = cumsum (rand (1, 60)); q = sin (3 * a) + 0.1 * rand (1, 60);
%! q(17) = NaN; a(40) = a(41);
%! for sq = [1 -1 NaN]
%!   out = assert_hosts_agree ("extremaseek", 2, a, q', sq, 12, -0);
%!   [p, v] = extremaseek (a, q', sq, 12, -0);
%!   assert_same_bits (p, out{1});
%!   assert_same_bits (v, out{2});
%! endfor
%! out = assert_hosts_agree ("extremaseek", 2, a, q, 1, 200);
%! [p, v] = extremaseek (a, q, 1, 200);
%! assert_same_bits (p, out{1});
%! assert_same_bits (v, out{2});

%!test
%! a = [0 1 2]; q = [1 0 1];
%! assert_error (@() extremaseek (a, q), "extremaseek:nargin", "extremaseek expects at least 3 arguments but got 2 instead");
%! assert_error (@() extremaseek (a, q, 1, 1, 1, 1), "extremaseek:nargin", "extremaseek expects at most 5 arguments but got 6 instead");
%! assert_error (@() extremaseek (single (a), q, 1), "extremaseek:inputType", "extremaseek expects AQ to be a double array but got single instead");
%! assert_error (@() extremaseek (a, [1 0], {}), "extremaseek:inputSize", "extremaseek expects QQ to be an array of size nQ(3) but got 2 instead");
%! assert_error (@() extremaseek (a, q, true), "extremaseek:inputType", "extremaseek expects SQ to be a numeric array but got logical instead");
%! assert_error (@() extremaseek (a, q, 1, [1 2]), "extremaseek:inputSize", "extremaseek expects NMIN to be a scalar array");
%! assert_error (@() extremaseek (a, q, 1, 1, {}), "extremaseek:inputType", "extremaseek expects NF to be a numeric array but got cell instead");
%! assert_error (@() extremaseek (a, q, 1, -2), "extremaseek:inputSize", "extremaseek expects NMIN to be at least 0 but got -2 instead");
%! assert_error (@() extremaseek (5, 1, 1), "extremaseek:inputSize", "extremaseek expects AQ to be an array of at least 2 elements but got 1 instead");
