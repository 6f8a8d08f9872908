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
%
%   See also fluxsolve, regionmask, sidemask.
error('fluxkernels:missingModule', ...
      'critpoints: the compiled module is missing; build the toolbox first (bash scripts/setup.sh) and add build/octave to the path');
