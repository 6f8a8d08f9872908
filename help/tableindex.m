function varargout = tableindex(varargin)
% TABLEINDEX  Positions of ascending values in an ascending table.
%
%   I = tableindex(T, X, W)
%
%   Locates every element of X in the table T and returns a 1-based index
%   per element. With W = 0 (floor mode) I(k) is the last entry of T not
%   above X(k): 0 below T(1), numel(T) at or above the last entry. With any
%   other W, NaN included (nearest mode), I(k) is the entry nearest to X(k),
%   a value midway between two entries taking the lower index.
%
%   T and X are both expected in ascending order: the search for each
%   element starts where the previous one ended, so the whole lookup is a
%   single pass over T and X. A value of X smaller than an earlier one is not
%   searched for again from the start (in floor mode it and all later ones
%   get numel(T)), and a NaN in X gives numel(T) for itself and every later
%   element.
%
%   Inputs
%     T    double, nT >= 1 ascending entries, any shape.
%     X    double, the values to locate, any size.
%     W    numeric scalar, the mode: 0 for floor, anything else for nearest.
%
%   Output
%     I    double, size(X, 1)-by-numel(X)/size(X, 1), indices into T.
%
%   Errors
%     tableindex:nargin     not exactly 3 inputs.
%     tableindex:inputType  T or X not double; W not numeric.
%     tableindex:emptyT     T is empty.
%     tableindex:inputSize  W not scalar.
%     tableindex:nargout    more than 1 output requested.
%   Sizes past 32 bits (2147483647) and counts that are not finite 32-bit
%   numbers after truncation are refused with their true value.
%
%   Example
%     I = tableindex([0 1 2], [-1 0 0.5 1 2 3], 0)   % gives [0 1 1 2 3 3]
%     I = tableindex([0 1 2], [-1 0 0.5 1 2 3], 1)   % gives [1 1 1 2 3 3]
%
%   See also hysteresis, levelcross.

% Runs only when the compiled module, which stands before this file on the
% path, is missing.
missingmodule(mfilename);
end

%!test
%! T = [0 1 2];
%! X = [-1 0 0.5 1 2 3];
%! assert (tableindex (T, X, 0), [0 1 1 2 3 3]);
%! assert (tableindex (T', X, 1), [1 1 1 2 3 3]);
%! assert (tableindex (T, X', NaN), [1 1 1 2 3 3]');
%! assert (tableindex (0:3, [0.2 NaN 0.2], 0), [1 4 4]);
%! assert (tableindex (5, [4 5 6], int32 (0)), [0 1 1]);
%! assert (size (tableindex (T, zeros (0, 4), 0)), [0 4]);

%!error <tableindex expects exactly 1 output arguments but got 2 instead> [a, b] = tableindex (1, 1, 0);
