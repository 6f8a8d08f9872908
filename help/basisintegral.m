function varargout = basisintegral(varargin)
% BASISINTEGRAL  Primitives of three sampled profiles, taken from the last sample.
%
%   F = basisintegral(GNG)
%
%   GNG holds three profiles sampled at n equally spaced values of the
%   normalised flux, x = 0, 1/(n-1), ..., 1 (row i at x = (i-1)/(n-1)). F holds
%   their primitives by the trapezoidal rule, taken from x = 1: the last row
%   of F is zero and row i approximates minus the integral of each profile
%   from x(i) to 1. This is the convention of the primitives of the tribasis
%   functions, so basisintegral applied to the basis values at the sample
%   points approximates the primitives tribasis returns there.
%
%   The sums run from the last row upward; a NaN or infinite sample reaches
%   every row above it.
%
%   Input
%     GNG  double, n-by-3 (any n >= 0): the samples, one profile per column.
%
%   Output
%     F    double, n-by-3: the primitives. n = 1 gives [0 0 0]; n = 0 gives
%          a 0-by-3 result.
%
%   Errors
%     basisintegral:nargin     not exactly one input
%     basisintegral:inputType  GNG is not a double array
%     basisintegral:inputSize  GNG does not have 3 columns
%     basisintegral:nargout    more than one output requested
%   Sizes past 32 bits (2147483647) and counts that are not finite 32-bit
%   numbers after truncation are refused with their true value.
%
%   Example
%     x = linspace(0, 1, 21)';
%     F = basisintegral([ones(21, 1), x - 1, x.^2]);
%     F(1, :)      % approximately [-1, 1/2, -1/3]
%
%   See also tribasis, pairbasis, extremaseek.

% Runs only when the compiled module, which stands before this file on the
% path, is missing.
missingmodule(mfilename);
end

%!test
%! n = 11; x = linspace (0, 1, n)';
%! F = basisintegral ([ones(n, 1), x - 1, x.^2]);
%! assert (size (F), [n, 3]);
%! assert (F(:, 1), -(n - 1 - (0:n-1)') / (n - 1), 1e-15);
%! assert (F(:, 2), (x - 1).^2 / 2, 1e-15);
%! assert (F(n, :), [0 0 0]);

%!test
%! assert (basisintegral (zeros (0, 3)), zeros (0, 3));
%! assert (basisintegral ([NaN Inf 2]), [0 0 0]);

%!error <basisintegral expects exactly 1 output arguments but got 2 instead> [a, b] = basisintegral (ones (2, 3));
