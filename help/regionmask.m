function varargout = regionmask(varargin)
% REGIONMASK  Interior grid nodes that lie beyond a flux level.
%
%   M = regionmask(FX, FB, IP, OXY)
%
%   Marks each interior node of the map FX that the admission mask OXY
%   allows and whose value lies strictly beyond the level FB: strictly above
%   it when IP > 0, strictly below it otherwise (IP zero, negative or NaN).
%   Every node is decided from its own values; the scan does not fill or
%   prune regions. A value equal to FB, or a NaN in FX or FB, is never in.
%
%   Inputs
%     FX   double, nz-by-nr map (rows along z, columns along r), nz >= 2
%          and nr >= 2. Only the interior rows 2..nz-1 and columns 2..nr-1
%          are read.
%     FB   numeric scalar, the level (read as double).
%     IP   numeric scalar, the side selector; only its sign matters.
%     OXY  logical, nzy*nry elements with nzy = nz-2 and nry = nr-2, of any
%          shape, read column by column as nzy-by-nry.
%
%   Output
%     M    logical, nzy-by-nry: M(i,j) is true when OXY(i,j) is true and
%          FX(i+1,j+1) passes the level test.
%
%   Errors
%     regionmask:nargin     not exactly 4 inputs.
%     regionmask:inputType  FX not double, FB or IP not numeric, OXY not
%                           logical.
%     regionmask:inputSize  FX with fewer than 2 rows or 2 columns; FB or IP
%                           not scalar; OXY without nzy*nry elements.
%     regionmask:nargout    more than 1 output requested.
%   Sizes past 32 bits (2147483647) and counts that are not finite 32-bit
%   numbers after truncation are refused with their true value.
%
%   Example
%     FX = magic(5);
%     M = regionmask(FX, 12, 1, true(3, 3))   % interior nodes above 12:
%     % [0 0 1; 0 1 1; 0 1 1]
%
%   CONVERTMASK gives M in the forms critpoints and the basis modules take.
%
%   See also convertmask, levelcross, edgegrad, plotfluxmap.

% Runs only when the compiled module, which stands before this file on the
% path, is missing.
missingmodule(mfilename);
end

%!test
%! FX = [9 9 9 9 9; 9 1 2 3 9; 9 2 NaN -4 9; 9 9 9 9 9];
%! OXY = true (2, 3);
%! assert (regionmask (FX, 2, 1, OXY), logical ([0 0 1; 0 0 0]));
%! assert (regionmask (FX, 2, 0, OXY), logical ([1 0 0; 0 0 1]));
%! assert (regionmask (FX, int32 (2), single (NaN), OXY), logical ([1 0 0; 0 0 1]));
%! assert (regionmask (FX, 2, -1, logical ([1 1 0 1 1 0])), logical ([1 0 0; 0 0 0]));

%!test
%! assert (size (regionmask (zeros (2, 6), 0, 0, true (0, 0))), [0 4]);

%!error <regionmask expects exactly 1 output arguments but got 2 instead> [a, b] = regionmask (zeros (4, 5), 0, 0, true (2, 3));

%!demo
%! ## The nodes of a peaked map above a level, drawn as characters.
%! [r, z] = meshgrid (linspace (0.5, 1.5, 23), linspace (-1, 1, 13));
%! F = exp (-((r - 1).^2 / 0.1 + z.^2 / 0.3));
%! M = regionmask (F, 0.5, 1, true (11, 21));
%! chars = ".#";
%! disp (chars(M + 1));
%! printf ("%d of %d interior nodes above 0.5\n", nnz (M), numel (M));
