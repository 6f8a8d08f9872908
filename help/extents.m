function varargout = extents(varargin)
% EXTENTS  Bounding box of the true cells of a logical mask.
%
%   B = extents(L, X, Y)
%
% Returns the smallest and largest row coordinate and the smallest and
% largest column coordinate among the cells of L that are true.
%
% Inputs:
%   L   logical, nx-by-ny: the mask.
%   X   double, nx elements of any shape: the coordinate of each row.
%   Y   double, ny elements of any shape: the coordinate of each column.
%   X and Y need not be sorted.
%
% Output:
%   B   double, 1-by-4: [min X, min Y, max X, max Y] over the true cells;
%       [0 0 0 0] when no cell is true (an empty mask included). A NaN
%       coordinate of the first true cell (column by column) stays in both
%       of its bounds; NaN coordinates met later are ignored.
%
% Errors:
%   extents:nargin     not exactly 3 inputs
%   extents:inputType  L not logical, X or Y not double
%   extents:inputSize  X without nx or Y without ny elements
%   extents:nargout    more than one output requested
%   Sizes past 32 bits (2147483647) and counts that are not finite 32-bit
%   numbers after truncation are refused with their true value.
%
% Example:
%   B = extents(logical([0 1 0; 1 0 1]), [1; 2], [3 4 5])   % [1 3 2 5]
%
% See also regionmask, sidemask.

% Runs only when the compiled module, which stands before this file on the
% path, is missing.
missingmodule(mfilename);
end

%!test
%! assert (extents (logical ([0 1 0; 1 0 1]), [1; 2], [3 4 5]), [1 3 2 5]);
%! assert (extents (false (3, 2), 1:3, [1 2]), [0 0 0 0]);
%! assert (extents (logical ([]), [], []), [0 0 0 0]);
%! assert (extents (logical ([0 0; 0 1]), [5 -6], [7; 8]), [-6 8 -6 8]);
%! assert (extents (logical ([1; 1; 1]), [2; NaN; 3], -1), [2 -1 3 -1]);

%!error <extents expects exactly 1 output arguments but got 2 instead> [a, b] = extents (true, 1, 1);
