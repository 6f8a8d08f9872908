% SPLINEVALUES  Values of all B-splines of one order on a knot sequence.
%
%   B = splinevalues(T, K, X)
%
%   Evaluates the B-splines B_0 .. B_(nb-1) of order K (degree K-1) on the
%   knots T at every abscissa of X, by the Cox-de Boor recursion, with
%   nb = numel(T) - K. Column j of B holds all of them at X(j); at most K
%   neighbouring rows of a column are non-zero, and over the span they sum
%   to 1.
%
%   The span is T(K) <= x <= T(nb+1) (1-based). Knot intervals are closed on
%   both sides: an abscissa on an interior knot takes the interval to its
%   left, so discontinuous splines give their limit from the left there.
%   The interval found for one abscissa is where the search for the next
%   one starts, so a sorted X costs one pass over the knots.
%
%   An abscissa the search cannot place (outside the span, NaN, or left of
%   the interval of the abscissa before it) gets a column of zeros, and the
%   search for the next abscissa starts again at the first interval. Keep X
%   sorted to have every abscissa in the span placed.
%
%   Inputs
%     T   double, any shape: the knots, non-decreasing, read in storage order;
%         numel(T) >= 2*K.
%     K   numeric scalar: the order, truncated toward zero; at least 1.
%     X   double, any shape: the abscissae, non-decreasing, read in storage
%         order.
%
%   Output
%     B   double, (numel(T)-K)-by-numel(X).
%
%   Errors
%     splinevalues:nargin     not exactly three inputs
%     splinevalues:inputType  T or X not double, or K not numeric
%     splinevalues:inputSize  K not a scalar, K below 1, or fewer than 2*K knots
%     splinevalues:nargout    more than one output requested
%   Sizes past 32 bits (2147483647) and counts that are not finite 32-bit
%   numbers after truncation are refused with their true value.
%
%   Example
%     T = [0 0 0 0 1 2 3 3 3 3];            % clamped cubic knots
%     B = splinevalues(T, 4, linspace(0, 3, 7));
%     sum(B)                                % all ones
%
%   See also basisintegral, extremaseek.
error('fluxkernels:missingModule', ...
      'splinevalues: the compiled module is missing; build the toolbox first (bash scripts/setup.sh) and add build/octave to the path');
