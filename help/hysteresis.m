function varargout = hysteresis(varargin)
% HYSTERESIS  Two-threshold trigger (Schmitt trigger) over a sampled signal.
%
%   Y = hysteresis(X, XL, XH)
%
%   Turns the samples of X, taken in storage order, into a two-state
%   signal: the state goes high (1) when a sample rises above XH, goes low
%   (0) when a sample falls below XL, and otherwise keeps its previous value;
%   a NaN sample keeps it too. The first sample starts high when it lies
%   strictly above the midpoint (XL + XH)/2, low otherwise (on the midpoint
%   or NaN). The thresholds are not compared with each other.
%
%   Inputs
%     X    double, the signal, any size.
%     XL   numeric scalar, lower threshold (read as double).
%     XH   numeric scalar, upper threshold (read as double).
%
%   Output
%     Y    double, size(X, 1)-by-numel(X)/size(X, 1), 1 or 0 per sample.
%
%   Errors
%     hysteresis:nargin     not exactly 3 inputs.
%     hysteresis:inputType  X not double; XL or XH not numeric.
%     hysteresis:inputSize  XL or XH not scalar.
%     hysteresis:nargout    more than 1 output requested.
%   Sizes past 32 bits (2147483647) and counts that are not finite 32-bit
%   numbers after truncation are refused with their true value.
%
%   Example
%     Y = hysteresis([0.2 2 0.5 -1 0.5], 0, 1)   % gives [0 1 1 0 0]
%
%   See also tableindex, levelcross.

% Runs only when the compiled module, which stands before this file on the
% path, is missing.
missingmodule(mfilename);
end

%!test
%! assert (hysteresis ([0.2 2 0.5 -1 0.5], 0, 1), [0 1 1 0 0]);
%! assert (hysteresis ([0.8 2 0.5 -1 0.5], int8 (0), single (1)), [1 1 1 0 0]);
%! assert (hysteresis (0.9 * ones (3, 2), 0, 1), ones (3, 2));
%! assert (hysteresis ([NaN 2 NaN -1 NaN], 0, 1), [0 1 1 0 0]);
%! assert (size (hysteresis (zeros (0, 3), 0, 1)), [0 3]);

%!error <hysteresis expects exactly 1 output arguments but got 2 instead> [a, b] = hysteresis (1, 0, 1);
