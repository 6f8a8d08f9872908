function varargout = gridinterp(varargin)
% GRIDINTERP  Map values at points, each from the four corners of a grid cell.
%
%   V = gridinterp(FX, K, C)
%
% Evaluates a map at ni points. Point p lies in the grid cell whose first
% corner has the 0-based linear index K(p) = i0 + nz*j0 (rows i0 and i0+1,
% columns j0 and j0+1, nz the row count of FX), and its value is the
% weighted sum of the cell's four corners, taken once round the cell:
%
%   V(p) = ((FX(k)*C(4p) + FX(k+nz)*C(4p+1)) + FX(k+nz+1)*C(4p+2)) + FX(k+1)*C(4p+3)
%
% with 0-based positions and k = K(p), summed left to right.
%
% Inputs:
%   FX  double map, nz rows (any number of columns; read as one column-major
%       array with column stride nz).
%   K   int32, ni elements of any shape: first-corner index of each point's
%       cell, 0-based. Every cell must lie inside FX:
%       0 <= K(p) <= numel(FX)-nz-2. An index in the last row (i0 = nz-1)
%       is accepted; its lower corners are then the top of the next column.
%   C   double, 4*ni elements of any shape: the weights of corners
%       (i0,j0), (i0,j0+1), (i0+1,j0+1), (i0+1,j0), four per point.
%
% Output:
%   V   double, ni-by-1, whatever the shape of K. Should another thread
%       rewrite K during the call, each point takes the cell its index names
%       when the point is evaluated, and one whose index has left the map by
%       then is NaN.
%
% Errors:
%   gridinterp:nargin     not exactly 3 inputs
%   gridinterp:inputType  FX or C not double, K not int32
%   gridinterp:inputSize  C without 4*ni elements, or a K(p) whose cell
%                         reaches outside FX (the first such p is named)
%   gridinterp:nargout    more than one output requested
%   Sizes past 32 bits (2147483647) and counts that are not finite 32-bit
%   numbers after truncation are refused with their true value.
%
% Example (bilinear weights at the middle of the cell of node (2,2)):
%   FX = 10*(0:2) + (0:3)';
%   V = gridinterp(FX, int32(5), [0.25 0.25 0.25 0.25])   % 16.5
%
% See also fluxsolve, critpoints.

% Runs only when the compiled module, which stands before this file on the
% path, is missing.
missingmodule(mfilename);
end

%!shared FX
%! FX = 10 * (0:2) + (0:3)';   # FX(i+1, j+1) = 10*j + i

%!test
%! assert (gridinterp (FX, int32 ([0 5 6]), [1 0 0 0; 0 1 0 0; 0 0 1 0]'), [0; 21; 23]);
%! assert (gridinterp (FX, int32 (6), 0.25 * ones (2, 2)), 17.5);
%! assert (size (gridinterp (FX, zeros (0, 0, "int32"), [])), [0 1]);

%!error <gridinterp expects exactly 1 output arguments but got 2 instead> [a, b] = gridinterp (FX, int32 (0), ones (4, 1));
