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
%     M = regionmask(FX, 12, 1, true(3, 3))   % interior nodes above 12
%
%   See also LEVELCROSS, EDGEGRAD.
error('fluxkernels:missingModule', 'regionmask: the compiled module is missing; build the toolbox first (bash scripts/setup.sh) and add build/octave to the path');
