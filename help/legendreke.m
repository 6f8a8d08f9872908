function varargout = legendreke(varargin)
% LEGENDREKE  Complete elliptic integrals of the first or second kind.
%
%   Y = legendreke(M, KIND)
%
%   Evaluates, element by element, the complete elliptic integral of the
%   first kind K(m) (KIND = 1) or of the second kind E(m) (any other KIND)
%   at the parameters m = k^2 in M, with Hastings' polynomial-and-logarithm
%   approximations (Abramowitz and Stegun 17.3.34 and 17.3.36). Every value
%   costs the same; the absolute error is at most 2e-8.
%
%   KIND is truncated toward zero, so 1.2 and 1.9 select K, while 0, 2, 0.99,
%   negative values and NaN select E.
%
%   Parameters outside [0, 1] give NaN (a negative m so small that 1 - m
%   rounds to 1 counts as 0); a NaN parameter gives NaN. K(1) is Inf and
%   E(1) is exactly 1.
%
%   Only the real part of M is read: a complex M is accepted and its
%   imaginary part ignored without a warning, so take real(M) yourself
%   when that is not what you mean.
%
%   Inputs
%     M     double, any size: the parameters m.
%     KIND  numeric scalar: 1 for K, anything else for E.
%
%   Output
%     Y     double, with the rows and columns of M (for an M of more than
%           two dimensions, those after the first fold into columns).
%
%   Errors
%     legendreke:nargin     not exactly two inputs
%     legendreke:inputType  M not double, or KIND not numeric
%     legendreke:inputSize  KIND not a scalar
%     legendreke:nargout    more than one output requested
%   Sizes past 32 bits (2147483647) and counts that are not finite 32-bit
%   numbers after truncation are refused with their true value.
%
%   Example
%     m = linspace(0, 0.99, 5);
%     [legendreke(m, 1); legendreke(m, 2)]   % K and E; both pi/2 at m = 0
%
%   See also tribasis, pairbasis.

% Runs only when the compiled module, which stands before this file on the
% path, is missing.
missingmodule(mfilename);
end

%!test
%! assert (abs (legendreke (0, 1) - pi/2) <= 2e-8);
%! assert (abs (legendreke (0, 2) - pi/2) <= 2e-8);
%! assert (legendreke (1, 1), Inf);
%! assert (legendreke (1, 0), 1);
%! assert (isnan (legendreke ([-0.5 1.5 NaN], 1)));
%! assert (isnan (legendreke ([-0.5 1.5 NaN], 2)));

%!test
%! ## KIND is truncated toward zero: 1.2 and 1.9 select K; 0, 2 and NaN select E.
%! m = [0.1 0.5 0.9];
%! for kind = {1.2, 1.9, int8(1)}
%!   assert (legendreke (m, kind{1}), legendreke (m, 1));
%! endfor
%! for kind = {0, 2, NaN, -1}
%!   assert (legendreke (m, kind{1}), legendreke (m, 3));
%! endfor
%! assert (legendreke (0.5, 1) != legendreke (0.5, 2));

%!test
%! assert (size (legendreke (rand (3, 4), 1)), [3 4]);
%! assert (size (legendreke (zeros (0, 5), 2)), [0 5]);

%!error <legendreke expects exactly 1 output arguments but got 2 instead> [a, b] = legendreke (0.5, 1);
