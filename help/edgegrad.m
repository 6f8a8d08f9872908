function varargout = edgegrad(varargin)
% EDGEGRAD  Inward-normal differences of a map at the edge nodes of its grid.
%
%   G = edgegrad(F)
%
%   For every boundary node b of the grid except the four corners, G holds
%   4*F(b1) - F(b2), where b1 and b2 are the nodes one and two steps inward
%   along the normal of b's side. For a map that is zero on the boundary this
%   is 2h times the second-order one-sided inward derivative, h being the grid
%   step along the normal; any scaling is the caller's. F on the boundary
%   itself is never read.
%
%   Inputs
%     F   double, m-by-n (m, n >= 3): the map, rows along z, columns along r.
%         Only the real part is read; more than two dimensions fold into
%         columns (m-by-p-by-q is read as m-by-p*q).
%
%   Output
%     G   double, L-by-1 with L = 2*(m+n) - 8, in edge order: down column 1
%         without its corners, then the first-row and last-row node of each
%         interior column from left to right, then down column n.
%
%   Errors
%     edgegrad:nargin     not exactly one input
%     edgegrad:inputType  F is not a double array
%     edgegrad:inputSize  F has fewer than 3 rows or 3 columns
%     edgegrad:nargout    more than one output requested
%   Sizes past 32 bits (2147483647) and counts that are not finite 32-bit
%   numbers after truncation are refused with their true value.
%
%   Example
%     [r, z] = meshgrid(linspace(0.5, 1.5, 7), linspace(-1, 1, 9));
%     G = edgegrad((r.^2 - 1).^2 + z.^2);   % 24 edge values,
%     % starting 2.8287 1.8912 1.3287 down column 1
%
%   See also boundaryvector, fluxsolve, regionmask, gridinterp.

% Runs only when the compiled module, which stands before this file on the
% path, is missing.
missingmodule(mfilename);
end

%!test
%! F = reshape ([0.5 1.25 2 3 5 7 11 13 17], 3, 3);
%! assert (edgegrad (F), [4*F(2,2)-F(2,3); 4*F(2,2)-F(3,2); 4*F(2,2)-F(1,2); 4*F(2,2)-F(2,1)]);

%!test
%! assert (edgegrad (2.5 * ones (7, 5)), 7.5 * ones (16, 1));

%!test
%! F = rand (4, 2, 3);
%! assert (edgegrad (F), edgegrad (reshape (F, 4, 6)));

%!error <edgegrad expects exactly 1 output arguments but got 2 instead> [a, b] = edgegrad (ones (3));
