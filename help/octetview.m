% OCTETVIEW  The raw bytes of the elements of an array.
%
%   B = octetview(A)
%
%   Returns the bytes of every element of A as they lie in memory, one
%   column per element in storage order, one row per byte (least significant
%   byte first on a little-endian machine). A complex array gives the bytes
%   of its real parts; a char array gives two bytes per character, its
%   16-bit code unit. The result is two-dimensional whatever the shape of A.
%
%   Input
%     A    a full numeric, logical or char array of any size.
%
%   Output
%     B    uint8, es-by-numel(A), es being the element size in bytes (8 for
%          double, 4 for single and 32-bit integers, 1 for logical, 2 for
%          char, ...).
%
%   Errors
%     octetview:nargin     not exactly 1 input.
%     octetview:nargout    more than 1 output requested.
%   Sizes past 32 bits (2147483647) and counts that are not finite 32-bit
%   numbers after truncation are refused with their true value.
%     octetview:inputType  A is sparse, a cell or struct array, a function
%                          handle or an object.
%
%   Example
%     B = octetview(1)   % gives uint8([0 0 0 0 0 0 240 63]')
%
%   See also TABLEINDEX, HYSTERESIS.
error('fluxkernels:missingModule', 'octetview: the compiled module is missing; build the toolbox first (bash scripts/setup.sh) and add build/octave to the path');
