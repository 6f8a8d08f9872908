function varargout = twosweep(varargin)
% TWOSWEEP  Block Gauss-Seidel sweeps on a coupled pair of block equations.
%
%   [XA, XB] = twosweep(a1, b1, b0, A, B, ni)
%
%   Approximates the solution of the coupled system
%       xa + A*xb = a1
%       B*xa + xb = b1
%   by ni sweeps starting from xb = b0: each sweep computes xa = a1 - A*xb
%   with the latest xb, then xb = b1 - B*xa with the new xa. There is no
%   convergence test; the sweeps converge when the spectral radius of A*B is
%   below 1, and the caller chooses how many to make.
%
%   Inputs (na and nb are the element counts of a1 and b1)
%     a1  double, na elements in any shape: right side of the first block.
%     b1  double, nb elements: right side of the second block.
%     b0  double, nb elements: the starting xb.
%     A   double, na*nb elements, read as na-by-nb column by column.
%     B   double, nb*na elements, read as nb-by-na column by column.
%     ni  numeric scalar: the number of sweeps, truncated toward zero;
%         0 to 2147483647.
%
%   Outputs
%     XA  double, na-by-1: xa after the last sweep (zeros when ni is 0).
%     XB  double, nb-by-1: xb after the last sweep (b0 when ni is 0).
%
%   An empty block couples nothing: with na = 0, XB is b1 after any sweep;
%   with nb = 0, XA is a1.
%
%   Errors
%     twosweep:nargin     not exactly 6 arguments.
%     twosweep:inputType  a1, b1, b0, A or B not double; ni not numeric.
%     twosweep:inputSize  b0, A or B with the wrong element count; ni not a
%                         scalar, negative or beyond 2147483647.
%     twosweep:nargout    more than two outputs.
%   Sizes past 32 bits (2147483647) and counts that are not finite 32-bit
%   numbers after truncation are refused with their true value.
%
%   Example
%     A = [0.25 0.125; -0.5 0.25]; B = [0.5 -0.375; 0.125 0.25];
%     [xa, xb] = twosweep([1; -2], [0.5; 3], [0; 0], A, B, 60);
%     % [xa; xb] matches [eye(2) A; B eye(2)] \ [1; -2; 0.5; 3]
%
%   See also packedfactor.

% Runs only when the compiled module, which stands before this file on the
% path, is missing.
missingmodule(mfilename);
end

%!test
%! ## Enough sweeps reach the direct solution of [I A; B I] * [xa; xb] = [a1; b1].
%! A = [0.25 0.125 -0.25; -0.5 0.25 0.375]; B = [0.5 -0.375; 0.125 0.25; -0.25 0.125];
%! a1 = [1; -2]; b1 = [0.5; 3; -1];
%! x = [eye(2) A; B eye(3)] \ [a1; b1];
%! [xa, xb] = twosweep (a1, b1, [1; 2; 3], A, B, 80);
%! assert ([xa; xb], x, 1e-14);
%! [xa, xb] = twosweep (a1, b1, [1 2 3], A(:)', B, 1);
%! assert (xa, a1 - A * [1; 2; 3], eps);
%! assert (xb, b1 - B * xa, eps);

%!test
%! [xa, xb] = twosweep ([1; 2], [3; 4; 5], [6; 7; 8], ones (2, 3), ones (3, 2), 0);
%! assert (xa, [0; 0]);
%! assert (xb, [6; 7; 8]);
%! [xa, xb] = twosweep ([], [3; 4], [0; 0], [], [], 5);
%! assert (size (xa), [0 1]);
%! assert (xb, [3; 4]);

%!error <twosweep expects exactly 2 output arguments but got 3 instead> [x, y, z] = twosweep (1, 1, 1, 1, 1, 1);
