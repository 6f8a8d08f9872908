function varargout = levelcross(varargin)
% LEVELCROSS  Quantity values where a sampled profile crosses given levels.
%
%   Y = levelcross(AQ, QQ, QR)
%   Y = levelcross(AQ, QQ, QR, NAR)
%   Y = levelcross(AQ, QQ, QR, NAR, NF)
%
%   For each level QR(k), walks the profile QQ from its last point back to
%   its first and records AQ, interpolated linearly, at the first NAR
%   crossings it meets. A segment whose ends lie strictly on either side of
%   the level gives an interpolated value; a point equal to the level gives
%   its own AQ value, once (the first point only when no crossing was found
%   in the first segment). Places left without a crossing hold NF.
%
%   Inputs
%     AQ   double, nQ values of the quantity at the profile points (any
%          shape).
%     QQ   double, the nQ profile values (any shape).
%     QR   double, nR query levels (any shape).
%     NAR  numeric scalar, crossings kept per level, truncated toward zero;
%          default 1. Must lie between 0 and the largest count for which
%          nR*NAR stays below 2^31.
%     NF   numeric scalar, fill value; default NaN.
%
%   Output
%     Y    double, nR-by-NAR: Y(k,c) is AQ at the c-th crossing of QR(k),
%          counted from the end of the profile, or NF.
%
%   Errors
%     levelcross:nargin     fewer than 3 or more than 5 inputs.
%     levelcross:inputType  AQ, QQ or QR not double; NAR or NF not numeric.
%     levelcross:inputSize  QQ not of nQ elements; NAR or NF not scalar;
%                           NAR negative, NaN or too large.
%     levelcross:nargout    more than 1 output requested.
%   Sizes past 32 bits (2147483647) and counts that are not finite 32-bit
%   numbers after truncation are refused with their true value.
%
%   Example
%     Y = levelcross([10 20 30], [0 2 0], 1, 2)   % gives [25 15]
%
%   See also regionmask, extremaseek.

% Runs only when the compiled module, which stands before this file on the
% path, is missing.
missingmodule(mfilename);
end

%!test
%! assert (levelcross ([10 20 30 40], [0 1 2 3], 1.5), 25);
%! assert (levelcross ([10 20 30], [0 1 0], 1, 2), [20 NaN]);
%! assert (levelcross ([10 20 30], [0 2 0], 1, 2), [25 15]);
%! assert (levelcross ([10 20 30], [5 6 7], 5), 10);

%!test
%! assert (levelcross ([10 20 30], [0 2 0]', [1; 2; 3; NaN], 2.7, int8 (-1)), [25 15; 20 -1; -1 -1; -1 -1]);
%! assert (size (levelcross ([10 20 30], [0 2 0], [1 2], 0)), [2 0]);
%! assert (size (levelcross ([10 20 30], [0 2 0], [], 3)), [0 3]);

%!error <levelcross expects exactly 1 output arguments but got 2 instead> [y, z] = levelcross (1, 1, 1);
