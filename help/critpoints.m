function varargout = critpoints(varargin)
% CRITPOINTS  Extrema and saddle points of a gridded map, refined by a local quadratic fit.
%
%   [XE, YE, FE, HXXE, HYYE, HXYE, XS, YS, FS, HXXS, HYYS, HXYS, OK] = ...
%       critpoints(FXY, X, Y, DC, DX, DY, IDX, IDY, LXY)
%   [...] = critpoints(FXY, X, Y, DC, DX, DY, IDX, IDY, LXY, DIMW)
%
%   Every admissible node is classified by the sign changes of the map
%   around it, on a six-node neighbourhood of a triangulated grid (the
%   diagonals alternate in direction from one column pair to the next):
%   none makes an extremum, two or three pairs a saddle. Nodes on the grid
%   edge count only as saddles. An extremum and a saddle closer than
%   sqrt(DC) grid steps cancel each other (the latest saddle in reach goes);
%   of two 4-neighbouring extrema of exactly equal value the later in scan
%   order is kept. Each survivor is refined by the Newton step of the
%   quadratic model through its neighbours, at most one grid step along each
%   axis; candidates on the edge are fitted one node inward.
%
%   Inputs
%     FXY   double, nx*ny elements: the map, read nx-by-ny column-major.
%     X     double, nx elements: coordinate of each row (nx >= 3).
%     Y     double, ny elements: coordinate of each column (ny >= 3).
%     DC    numeric scalar: cancellation radius squared, in grid steps; its
%           integer part is used, and 0 or less cancels nothing.
%     DX    numeric scalar: grid step along X, scales the refined offset.
%     DY    numeric scalar: grid step along Y.
%     IDX   numeric scalar: scale of the second differences along X
%           (1/DX gives second derivatives).
%     IDY   numeric scalar: the same along Y.
%     LXY   logical, nx*ny elements: the nodes that may be candidates. It
%           does not change the neighbourhoods.
%     DIMW  numeric scalar, optional: the most candidates kept (integer part,
%           0 to 2147483647); default nx*ny.
%
%   Outputs (double columns; 0-by-1 when none)
%     XE, YE   refined position of each extremum.
%     FE       value of the quadratic model there.
%     HXXE, HYYE, HXYE
%              second differences along X, along Y and mixed, times
%              IDX*IDX, IDY*IDY and IDX*IDY.
%     XS ... HXYS
%              the same six quantities for the saddles.
%     OK       logical scalar: false when a candidate was dropped because
%              DIMW candidates were already kept; the lists then hold the
%              first ones in scan order (down each column, column by column).
%   A NaN node has no sign change and is listed as an extremum with NaN
%   results.
%
%   Symmetry: the triangulated stencil is not mirror-symmetric, so on a map
%   that is symmetric (about z = 0, say) mirror-image points are classified
%   and fitted from different neighbours. Their positions and values then
%   differ by the error of the local fit (on the toolbox's example, saddle
%   levels differ in the sixth digit), not by rounding alone: this is the
%   method, not a fault. Refine on a finer grid where it matters.
%
%   Errors
%     critpoints:nargin     fewer than 9 or more than 10 inputs
%     critpoints:inputType  an input of the wrong class
%     critpoints:inputSize  FXY or LXY without nx*ny elements; X or Y with
%                           fewer than 3 elements, or nx*ny above
%                           2147483647; a non-scalar DC, DX, DY, IDX, IDY or
%                           DIMW; DC NaN or outside the 32-bit integer range;
%                           DIMW NaN, negative or above 2147483647
%     critpoints:nargout    more than 13 outputs requested
%   Sizes past 32 bits (2147483647) and counts that are not finite 32-bit
%   numbers after truncation are refused with their true value.
%
%   Example
%     [x, y] = ndgrid(linspace(-2, 2, 41), linspace(-1.5, 1.5, 31));
%     F = (x.^2 - 1).^2 + y.^2;          % minima at (+-1, 0), a saddle at 0
%     h = 0.1;
%     [xe, ye, fe, ~, ~, ~, xs, ys] = critpoints(F, x(:, 1), y(1, :), 2, ...
%         h, h, 1/h, 1/h, true(size(F)));
%     % xe = [-0.995; 0.995], ye = [0; 0] (the quadratic fit of a quartic),
%     % xs = 0, ys = 0. MAPCRITPOINTS makes this call and returns a struct.
%
%   See also mapcritpoints, fluxsolve, regionmask, sidemask.

% Runs only when the compiled module, which stands before this file on the
% path, is missing.
missingmodule(mfilename);
end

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

%!error <critpoints expects exactly 13 output arguments but got 14 instead> [a, b, c, d, e, f, g, h, i, j, k, l, m, n] = critpoints (ones (5, 4), 1:5, 1:4, 1, 1, 1, 1, 1, true (5, 4));

%!demo
%! ## A double well: two minima and the saddle between them, marked on the
%! ## map's contours.
%! [x, y] = ndgrid (linspace (-2, 2, 41), linspace (-1.5, 1.5, 31));
%! F = (x.^2 - 1).^2 + y.^2;
%! h = 0.1;
%! [xe, ye, fe, ~, ~, ~, xs, ys, fs] = critpoints (F, x(:, 1), y(1, :), 2, ...
%!     h, h, 1/h, 1/h, true (size (F)));
%! contour (y(1, :), x(:, 1), F, 20); hold on;
%! plot (ye, xe, "r+", "markersize", 12, ys, xs, "bx", "markersize", 12);
%! hold off; axis equal; xlabel ("y"); ylabel ("x");
%! legend ("map", "extrema", "saddle");
%! printf ("extrema at x = %s, saddle at x = %g, value %g\n", mat2str (xe', 4), xs, fs);
