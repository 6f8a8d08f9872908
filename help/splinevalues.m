function varargout = splinevalues(varargin)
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

% Runs only when the compiled module, which stands before this file on the
% path, is missing.
missingmodule(mfilename);
end

%!shared T
%! T = [0 0 0 0 1 2 3 3 3 3];

%!test
%! B = splinevalues (T, 4, [0 0.5 1 2 2.5 3]);
%! assert (size (B), [6, 6]);
%! assert (sum (B), ones (1, 6), 1e-15);
%! assert (B(:, 1), [1; 0; 0; 0; 0; 0]);
%! assert (B(:, end), [0; 0; 0; 0; 0; 1]);

%!test
%! ## Order 1 is the indicator of the interval; an interior knot takes the
%! ## interval to its left.
%! assert (splinevalues ([0 1 2 3], 1, [0.5 1 3]), [1 1 0; 0 0 0; 0 0 1]);
%! assert (splinevalues ([0 0 1 1 2 2], 2, 1), [0; 1; 0; 0]);

%!test
%! assert (splinevalues (T, 4.7, 0.5), splinevalues (T, int8 (4), 0.5));
%! assert (size (splinevalues (T, 4, [])), [6, 0]);
%! ## Unplaceable abscissae: zero columns, later ones still placed.
%! B = splinevalues (T, 4, [-1 2.5 NaN 1.5 4]);
%! assert (B(:, [1 3 5]), zeros (6, 3));
%! assert (B(:, [2 4]), [splinevalues(T, 4, 2.5), splinevalues(T, 4, 1.5)]);
%! assert (splinevalues (T, 4, [2.5 1.5])(:, 2), zeros (6, 1));

%!error <splinevalues expects exactly 1 output arguments but got 2 instead> [a, b] = splinevalues ([0 1], 1, 0.5);
