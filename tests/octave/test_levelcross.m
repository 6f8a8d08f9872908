## levelcross: the same bits in Octave and the substitute MATLAB host, and the
## exact messages; its other tests ship with it in help/levelcross.m.

%!test
%! q = [0 1 3 2 2 5 -1 0.5 0.5 4];
%! a = rand (size (q));
%! r = [-2 0 0.5 1 2 2.5 4 4.9 NaN Inf];
%! out = assert_hosts_agree ("levelcross", 1, a, q, r, 4);
%! out = assert_hosts_agree ("levelcross", 1, a, q, r);

%!test
%! a = [1 2 3 4];
%! assert_error (@() levelcross (a, a), "levelcross:nargin", "levelcross expects at least 3 arguments but got 2 instead");
%! assert_error (@() levelcross (a, a, a, 1, 1, 1), "levelcross:nargin", "levelcross expects at most 5 arguments but got 6 instead");
%! assert_error (@() levelcross (single (a), a, a), "levelcross:inputType", "levelcross expects AQ to be a double array but got single instead");
%! assert_error (@() levelcross (a, true (1, 4), a), "levelcross:inputType", "levelcross expects QQ to be a double array but got logical instead");
%! assert_error (@() levelcross (a, [1 2 3], {1}), "levelcross:inputSize", "levelcross expects QQ to be an array of size nQ(4) but got 3 instead");
%! assert_error (@() levelcross (a, a, {1}), "levelcross:inputType", "levelcross expects QR to be a double array but got cell instead");
%! assert_error (@() levelcross (a, a, a, true, {1}), "levelcross:inputType", "levelcross expects NAR to be a numeric array but got logical instead");
%! assert_error (@() levelcross (a, a, a, [1 2], {1}), "levelcross:inputSize", "levelcross expects NAR to be a scalar array");
%! assert_error (@() levelcross (a, a, a, -1, {1}), "levelcross:inputSize", "levelcross expects NAR to be a count from 0 to 536870911 but got -1 instead");
%! assert_error (@() levelcross (a, a, a, NaN), "levelcross:inputSize", "levelcross expects NAR to be a count from 0 to 536870911 but got nan instead");
%! assert_error (@() levelcross (a, a, a, 1, "x"), "levelcross:inputType", "levelcross expects NF to be a numeric array but got char instead");
%! assert_error (@() levelcross (a, a, a, 1, []), "levelcross:inputSize", "levelcross expects NF to be a scalar array");
