function varargout = pairproduct(varargin)
% PAIRPRODUCT  Two matrix products side by side, in double or single precision.
%
%   P = pairproduct(A, B, C, D)
%
%   Returns [A*B, C*D]. Both products have the row count of A; they are
%   computed in the precision of A, with nothing converted between double
%   and single.
%
%   Inputs
%     A   double or single, m-by-nA (further dimensions count as columns).
%     B   the class of A, nA-by-nB.
%     C   the class of A, m-by-nC.
%     D   the class of A, nC-by-nD.
%
%   Output
%     P   the class of A, m-by-(nB+nD): columns 1 to nB hold A*B, columns
%         nB+1 to nB+nD hold C*D. Empty factors give zeros (an inner
%         dimension of 0) or empty blocks.
%
%   Errors
%     pairproduct:nargin     not exactly 4 arguments.
%     pairproduct:inputType  A neither double nor single; B, C or D of
%                            another class than A.
%     pairproduct:inputSize  B without nA rows, C without m rows, D without
%                            nC rows.
%     pairproduct:nargout    more than one output.
%   Sizes past 32 bits (2147483647) and counts that are not finite 32-bit
%   numbers after truncation are refused with their true value.
%
%   Example
%     P = pairproduct([1 4; 2 5; 3 6], [1 0 1 2; 0 1 1 -1], [7; 8; 9], [1 -2]);
%     % P is 3-by-6: [A*B, C*D]
%
%   See also grampacked.

% Runs only when the compiled module, which stands before this file on the
% path, is missing.
missingmodule(mfilename);
end

%!test
%! A = [1 4; 2 5; 3 6]; B = [1 0 1 2; 0 1 1 -1]; C = [7; 8; 9]; D = [1 -2];
%! P = pairproduct (A, B, C, D);
%! assert (P, [A*B, C*D]);
%! Ps = pairproduct (single (A), single (B), single (C), single (D));
%! assert (class (Ps), "single");
%! assert (Ps, single ([A*B, C*D]));

%!test
%! assert (pairproduct (ones (3, 2), zeros (2, 0), [1; 2; 3], [1 2]), [1 2; 2 4; 3 6]);
%! assert (pairproduct (zeros (2, 0), zeros (0, 3), ones (2, 1), 1), [0 0 0 1; 0 0 0 1]);
%! assert (size (pairproduct (zeros (0, 2), ones (2, 3), zeros (0, 1), ones (1, 2))), [0 5]);

%!error <pairproduct expects exactly 1 output arguments but got 2 instead> [a, b] = pairproduct (1, 1, 1, 1);
