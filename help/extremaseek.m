function varargout = extremaseek(varargin)
% EXTREMASEEK  Local minima or maxima of a sampled profile, refined by parabolas.
%
%   [A, Q] = extremaseek(AQ, QQ, SQ)
%   [A, Q] = extremaseek(AQ, QQ, SQ, NMIN)
%   [A, Q] = extremaseek(AQ, QQ, SQ, NMIN, NF)
%
%   Scans the profile QQ, sampled at the abscissae AQ, from its last sample
%   towards its first and reports up to NMIN extrema: minima when SQ > 0,
%   maxima otherwise (SQ = 0 and a NaN SQ included). The reports come in
%   this order, until the slots are full:
%     1. the last sample, when the profile falls into it (minima) or rises
%        into it (maxima); reported as sampled;
%     2. every interior extremum, from the end towards the start: a sample
%        lower than its right neighbour and no higher than its left one (for
%        maxima: higher, and no lower), so the right end of a flat stretch
%        counts; refined to the vertex of the parabola through it and its
%        two neighbours;
%     3. the first sample, untested, as sampled.
%   Slots left over hold NF. A difference involving a NaN sample never
%   qualifies. When two of the three abscissae of a parabola coincide, its
%   slot holds NaN for both position and value.
%
%   Inputs
%     AQ    double, any shape, n elements: the abscissae, in storage order;
%           n >= 2 unless NMIN is 0.
%     QQ    double, n elements: the profile samples.
%     SQ    numeric scalar: positive for minima, otherwise maxima.
%     NMIN  numeric scalar, optional (default 1): the number of slots,
%           truncated toward zero; at least 0.
%     NF    numeric scalar, optional (default NaN): the value of unused slots.
%
%   Outputs
%     A     double, NMIN-by-1: positions of the reported extrema.
%     Q     double, NMIN-by-1: their profile values.
%
%   Errors
%     extremaseek:nargin     fewer than 3 or more than 5 inputs
%     extremaseek:inputType  AQ or QQ not double, or SQ, NMIN, NF not numeric
%     extremaseek:inputSize  QQ not of numel(AQ) elements; SQ, NMIN or NF not
%                            a scalar; NMIN negative; fewer than 2 samples
%                            with NMIN >= 1
%     extremaseek:nargout    more than two outputs requested
%   Sizes past 32 bits (2147483647) and counts that are not finite 32-bit
%   numbers after truncation are refused with their true value.
%
%   Example
%     a = linspace(0, 2*pi, 50);
%     [A, Q] = extremaseek(a, cos(a), 1, 3)   % minimum near pi, then a = 0
%
%   See also basisintegral, levelcross, critpoints.

% Runs only when the compiled module, which stands before this file on the
% path, is missing.
missingmodule(mfilename);
end

%!test
%! a = [0 0.25 0.5];
%! [p, v] = extremaseek (a, (a - 0.3).^2 + 1, 1, 1);
%! assert (p, 0.3, 1e-15);
%! assert (v, 1, 1e-15);

%!test
%! ## Rising profile: no minimum but the first sample; as maxima, the last
%! ## sample comes first.
%! a = 0:3; q = [1 2 4 8];
%! [p, v] = extremaseek (a, q, 1, 2);
%! assert (p(1), 0); assert (v(1), 1);
%! assert (isnan ([p(2) v(2)]));
%! [p, v] = extremaseek (a, q, -1, 2);
%! assert ([p v], [3 8; 0 1]);
%! assert (size (extremaseek (a, q, 1)), [1 1]);
%! [p, v] = extremaseek (a, q, 1, 0);
%! assert (size (p), [0 1]); assert (size (v), [0 1]);
%! [p, v] = extremaseek (a, q, 1, 3, -5);
%! assert (p(2:3), [-5; -5]);

%!test
%! ## Repeated abscissa next to the minimum: NaN in its slot.
%! [p, v] = extremaseek ([0 1 1 2], [3 2 1 4], 1, 2, 7);
%! assert (isnan ([p(1) v(1)]));
%! assert ([p(2) v(2)], [0 3]);

%!error <extremaseek expects exactly 2 output arguments but got 3 instead> [a, b, c] = extremaseek ([0 1], [1 0], 1);
