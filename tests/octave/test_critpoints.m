## Critical points of a map: flat duplicates, capacity, pair cancellation,
## the edge fit, messages, and the same bits in both hosts.

%!shared X5, Y4, L54
%! X5 = [0.5; 1.5; 2.5; 3.5; 4.5]; Y4 = [-1; 0; 1; 2]; L54 = true (5, 4);

%!test
%! ## A constant map: every interior node is an extremum; of equal
%! ## neighbours the later is kept. With room for three only column 1 fits.
%! cases = {{},  [X5(3); X5(2); X5(4)], [Y4(2); Y4(3); Y4(3)], true;
%!          {3}, [X5(2); X5(4)],        [Y4(2); Y4(2)],        false};
%! for k = 1:rows (cases)
%!   [xe, ye, fe, hxx, hyy, hxy, xs, ys, fs, sxx, syy, sxy, ok] = ...
%!     critpoints (7.25 * ones (5, 4), X5, Y4, 1, 0.5, 0.5, 1, 1, L54, cases{k, 1}{:});
%!   assert (xe, cases{k, 2});
%!   assert (ye, cases{k, 3});
%!   assert (fe, 7.25 * ones (size (xe)));
%!   assert ([hxx, hyy, hxy], zeros (numel (xe), 3));
%!   assert (size (xs), [0, 1]);
%!   assert (ok, cases{k, 4});
%!   assert (islogical (ok));
%! endfor

%!test
%! ## Peaks in rows 2 and 4 of column 2 (0-based), a saddle between them:
%! ## within DC = 1 the later peak and the saddle cancel.
%! g = [0 1 3 2 3 1 0]';
%! F = g - 2 * ((0:4) - 2).^2;
%! X = 10 * (0:6)'; Y = 100 * (0:4)';
%! for dc = [1, 0]
%!   [xe, ye, fe, hxx, hyy, hxy, xs, ys, fs] = critpoints (F, X, Y, dc, 10, 100, 0.1, 0.01, true (7, 5));
%!   if (dc == 1)
%!     assert (xe, 20 + 10 / 6, 1e-12);
%!     assert (isempty (xs));
%!   else
%!     assert (xe, [20 + 10 / 6; 40 - 10 / 6], 1e-12);
%!     assert ([xs, ys, fs], [30, 200, 2]);
%!   endif
%!   assert (fe, (3 + 1 / 24) * ones (size (xe)), 1e-12);
%!   assert ([hxx, hyy, hxy], repmat ([-0.03, -0.0004, 0], numel (xe), 1), 1e-15);
%! endfor

%!test
%! ## A saddle on row 0 is fitted at row 1, its step of 1.5 rows clamped to 1.
%! F = [0 1 0 -2 0; 0 -1 2 -1 0; 0 0 3 0 0; 0 0 0 0 0];
%! L = false (4, 5); L(1, 3) = true;
%! [xe, ~, ~, ~, ~, ~, xs, ys, fs, sxx, syy, sxy] = critpoints (F, [10 20 30 40], 1:5, 1, 10, 1, 2, 1, L);
%! assert (isempty (xe));
%! assert ([xs, ys, fs, sxx, syy, sxy], [30, 3, 3, -4, -6, 0]);

%!test
%! ## A linear map has no candidates; one output asked, one handed out.
%! [i, j] = ndgrid (0:5, 0:6);
%! [xe, ye, fe, hxx, hyy, hxy, xs, ys, fs, sxx, syy, sxy, ok] = critpoints (i + 2 * j, 0:5, 0:6, 1, 1, 1, 1, 1, true (6, 7));
%! assert (size ([xe, ye, fe, hxx, hyy, hxy, xs, ys, fs, sxx, syy, sxy]), [0, 12]);
%! assert (ok);
%! assert (critpoints (ones (5, 4), X5, Y4, 1, 1, 1, 1, 1, L54), X5([3; 2; 4]));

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

%!error <critpoints expects exactly 13 output arguments but got 14 instead> [a, b, c, d, e, f, g, h, i, j, k, l, m, n] = critpoints (ones (5, 4), 1:5, 1:4, 1, 1, 1, 1, 1, true (5, 4));
