## critpoints: the same bits in Octave and the substitute MATLAB host, and the
## exact messages; its other tests ship with it in help/critpoints.m.

%!shared X5, Y4, L54
%! X5 = [0.5; 1.5; 2.5; 3.5; 4.5]; Y4 = [-1; 0; 1; 2]; L54 = true (5, 4);

%!test
%! ## The same bits in both hosts, on a smooth map with NaN and Inf nodes
%! ## and on terraced ground, with and without a tight capacity.
%! [i, j] = ndgrid (0:39, 0:29);
%! smooth = sin (0.37 * i) .* cos (0.29 * j) + 0.01 * i - 1e-3 * (j - 7).^2;
%! terraced = round (3 * sin (0.5 * i) .* cos (0.4 * j) + sin (0.9 * i .* j)) / 3;
%! smooth(7, 9) = NaN; smooth(1, 12) = Inf; smooth(20, 30) = -Inf;
%! L = mod (i + 3 * j, 7) != 0;
%! X = 1.1 + 0.05 * (0:39)'; Y = -0.7 + 0.031 * (0:29);
%! calls = {{smooth, X, Y, 2, 0.05, 0.031, 20, 1 / 0.031, L};
%!          {terraced, X, Y, 1, 0.05, 0.031, 20, 1 / 0.031, true(40, 30)};
%!          {terraced, X, Y, int8(5), 0.05, 0.031, 20, 1 / 0.031, L, 25.7}};
%! for k = 1:numel (calls)
%!   want = cell (1, 13);
%!   [want{:}] = critpoints (calls{k}{:});
%!   got = assert_hosts_agree ("critpoints", 13, calls{k}{:});
%!   assert (numel (want{1}) + numel (want{7}) > 2);
%!   for q = 1:13
%!     assert_same_bits (want{q}, got{q});
%!   endfor
%! endfor

%!test
%! F = ones (5, 4); X = 1:5; Y = 1:4; o = 1; L = true (5, 4);
%! c = "critpoints expects ";
%! cases = {{F, X, Y, o, o, o, o, o},             "critpoints:nargin",    [c "at least 9 arguments but got 8 instead"];
%!          {F, X, Y, o, o, o, o, o, L, o, o},    "critpoints:nargin",    [c "at most 10 arguments but got 11 instead"];
%!          {single(F), X, Y, o, o, o, o, o, L},  "critpoints:inputType", [c "FXY to be a double array but got single instead"];
%!          {ones(4), int32(X), Y, o, o, o, o, o, L}, "critpoints:inputSize", [c "FXY to be an array of size nx*ny(20) but got 16 instead"];
%!          {ones(2, 4), 1:2, Y, o, o, o, o, o, L},   "critpoints:inputSize", [c "X and Y to have at least 3 elements each but got 2 and 4 instead"];
%!          {F, X, Y, true, o, o, o, o, L},       "critpoints:inputType", [c "DC to be a numeric array but got logical instead"];
%!          {F, X, Y, NaN, o, o, o, o, L},        "critpoints:inputSize", [c "DC to be a number in the 32-bit integer range but got nan instead"];
%!          {F, X, Y, o, o, o, [1 2], o, L},      "critpoints:inputSize", [c "IDX to be a scalar array"];
%!          {F, X, Y, o, o, o, o, o, double(L)},  "critpoints:inputType", [c "LXY to be a logical array but got double instead"];
%!          {F, X, Y, o, o, o, o, o, L, -1},      "critpoints:inputSize", [c "DIMW to be a number from 0 to 2147483647 but got -1 instead"]};
%! for k = 1:rows (cases)
%!   assert_error (@() critpoints (cases{k, 1}{:}), cases{k, 2}, cases{k, 3});
%!   [~, id, msg] = assert_hosts_agree ("critpoints", 1, cases{k, 1}{:});
%!   assert (! isempty (id));
%!   assert ({id, msg}, cases(k, 2:3));
%! endfor
