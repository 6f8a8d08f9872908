function varargout = octetview(varargin)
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
%     octetview:inputType  A is sparse, a cell or struct array, a function
%                          handle or an object.
%   Sizes past 32 bits (2147483647) and counts that are not finite 32-bit
%   numbers after truncation are refused with their true value.
%
%   Example
%     B = octetview(1)   % gives uint8([0 0 0 0 0 0 240 63]')
%
%   See also tableindex, hysteresis.

% Runs only when the compiled module, which stands before this file on the
% path, is missing.
missingmodule(mfilename);
end

%!test
%! assert (octetview (1), uint8 ([0 0 0 0 0 0 240 63]'));
%! assert (octetview (int16 ([1 256])), uint8 ([1 0; 0 1]));
%! assert (octetview ([true false true]), uint8 ([1 0 1]));
%! assert (octetview ("Az"), uint8 ([65 122; 0 0]));
%! assert (octetview (complex (1, 2)), octetview (1));
%! assert (size (octetview (zeros (0, 0))), [8 0]);
%! assert (size (octetview (ones (2, 3, 4, "int32"))), [4 24]);

%!error <octetview expects exactly 1 output arguments but got 2 instead> [a, b] = octetview ({1});
