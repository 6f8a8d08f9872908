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
error('fluxkernels:missingModule', ...
      'legendreke: the compiled module is missing; build the toolbox first (bash scripts/setup.sh) and add build/octave to the path');
