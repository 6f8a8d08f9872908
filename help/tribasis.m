function varargout = tribasis(varargin)
% TRIBASIS  Three basis functions of the flux over a map's domain, by mode.
%
%   [P, T, ALL]  = tribasis(0, par)
%   [F, S, I]    = tribasis(1, par, u1, FA, FB, q1, q2, q3)
%   [f, Fx]      = tribasis(2, par, x, FA, FB)
%   [A, B, C, E] = tribasis(3, par, a, FA, FB, q1, q2, q3)
%   [f, Fx]      = tribasis(5, par, u1, FA, FB)
%   [R, r]       = tribasis(6, par, u1, FA, FB, q1, q2, q3)
%   [R, r]       = tribasis(7, par, u1, FA, FB)
%   M            = tribasis(8, par, u1, FA, FB, q1, q2, q3, q4, q5)
%
% The set has one P-group function and two T-group functions of the map
% value psi. With X = psi - FB and D = FA - FB, at an interior point of
% column j they are
%   1 (P)  q2(j)*X            primitive from FB  X^2/2
%   2 (T)  q3(j)*X                               X^2/2
%   3 (T)  q3(j)*X*(X - D)                       (X^2/2)*((2/3)*X - D)
% A logical par true switches functions 1 and 3 off (modes 1, 5 and 8).
% MODE is truncated toward zero (2.9 is mode 2). Inputs a mode does not
% list are neither checked nor read; every call passes at least MODE and par.
%
% Inputs
%   MODE  numeric scalar: 0, 1, 2, 3, 5, 6, 7 or 8.
%   par   logical scalar.
%   u1    double: the map, (nzy+2)*(nry+2) elements, column length nzy+2
%         (modes 1, 8); normalised flux values x, any size (mode 2); the
%         three coefficients a (mode 3).
%   FA, FB  numeric, one element each: the flux at the axis and at the
%         boundary. Read whenever given.
%   q1    int8 nzy-by-nry domain mask over the interior of the map; nonzero
%         marks a point inside (modes 1, 8).
%   q2    double, nry elements: weight of function 1 (mode 1); numeric
%         scalar factor (mode 6); double, 3 coefficients (mode 8, the first
%         unused).
%   q3    double, nry elements: weight of functions 2 and 3 (mode 1);
%         numeric scalar factor (modes 3, 6, 8).
%   q4    numeric scalar factor (mode 8).
%   q5    double, nry elements: column factor (mode 8).
%
% Outputs (all double; ask for fewer and get the leading ones)
%   Mode 0: P = [1;0;0] and T = [0;1;1], the group flags; ALL = [1 1 1].
%   Mode 1: F, (nzy*nry)-by-3 function values, row i + j*nzy (0-based) for
%     interior point (i, j), zero outside the domain; S, 1-by-3 sums of the
%     values over the domain points; I, 1-by-3 sums of weight times
%     primitive over the domain points.
%   Mode 2: with x = (psi - FA)/(FB - FA), f = [x-1, x-1, x.*(x-1)] and their
%     primitives from x = 1, Fx = [(x-1).^2/2, (x-1).^2/2,
%     x.^3/3 - x.^2/2 + 1/6], each numel(x)-by-3.
%   Mode 3: the coefficients a rescaled with d = FB - FA:
%     A = [a1*d*c; 0; 0] with c = q3*0.159154943091895,
%     B = [0; a2*d*m; a3*d^2*m] with m = 2e-7*q3, C = A*d and
%     E = B*d (coefficients of the primitives), each 3-by-1.
%   Mode 5: the values and primitives at the axis (psi = FA), 1-by-3 each.
%   Mode 6: R = [0 0 2*(FB-FA)^2*q2*q3], the curvature row; r = 0.
%   Mode 7: R, 0-by-3, and r, 0-by-1: this set has no constraint rows.
%   Mode 8: M, nzy-by-nry: q5(j)*(q3 + (2e-7*q4/q3)*(a2*X^2/2 +
%     a3*(X^2/2)*((2/3)*X - D))) inside the domain, q5(j)*q3 outside, with
%     a = q2; all zero when par is true.
%
% Errors
%   tribasis:nargin     fewer than 2 inputs, or not the count MODE needs
%                       (2, 8, 5, 8, 5, 8, 5, 10 for modes 0 to 8).
%   tribasis:inputType  an input of the wrong class.
%   tribasis:inputSize  an input of the wrong size.
%   tribasis:multiD     FA or FB with other than one element.
%   tribasis:mode       MODE names no mode (4, negative, above 8, NaN).
%   tribasis:nargout    more outputs requested than the mode makes.
%   Sizes past 32 bits (2147483647) and counts that are not finite 32-bit
%   numbers after truncation are refused with their true value.
%
% Example
%   q1 = int8([1 1; 0 1; 1 1]);
%   u = reshape(linspace(0, 1, 20), 5, 4);
%   [F, S, I] = tribasis(1, false, u, 1, 0, q1, [1 1], [2 2]);
%   % F is 6-by-3, S = [2.6316 5.2632 -2.3047] (to 5 digits)
%   [f, Fx] = tribasis(2, false, [0; 0.5; 1], 1, 0);
%   % f = [-1 -1 0; -0.5 -0.5 -0.25; 0 0 0]
%
% CONVERTMASK turns regionmask's logical mask into q1.
%
% See also pairbasis, convertmask, regionmask, fluxsolve.

% Runs only when the compiled module, which stands before this file on the
% path, is missing.
missingmodule(mfilename);
end

%!test
%! [p, t, all] = tribasis (0, false);
%! assert ({p, t, all}, {[1; 0; 0], [0; 1; 1], [1 1 1]});
%! assert (tribasis (-0.5, true), [1; 0; 0]);

## Mode 2 gives f1 = f2 = x - 1, f3 = x(x - 1) and their primitives from x = 1.
%!test
%! x = linspace (-1, 2, 7)';
%! [f, F] = tribasis (2.9, false, x, 0, 0);
%! assert (f, [x - 1, x - 1, x .* (x - 1)]);
%! assert (F, [(x - 1).^2 / 2, (x - 1).^2 / 2, x.^3 / 3 - x.^2 / 2 + 1/6], 1e-14);

## Mode 1 with a mask of zeros only and mode 8 outside the domain.
%!test
%! u = rand (5, 4);
%! [F, S, I] = tribasis (1, false, u, 1, 0, int8 (zeros (3, 2)), [1 2], [3 4]);
%! assert ({F, S, I}, {zeros(6, 3), [0 0 0], [0 0 0]});
%! M = tribasis (8, false, u, 1, 0, int8 (zeros (3, 2)), [0 1 1], 2, 1, [1 -3]);
%! assert (M, [2 -6; 2 -6; 2 -6]);

%!error <tribasis expects exactly 2 output arguments but got 3 instead> [a, b, c] = tribasis (5, false, 1, 1, 1);
