function varargout = pairbasis(varargin)
% PAIRBASIS  Basis set of a P and a T group of flux functions, by mode.
%
%   [P, T, ALL]  = pairbasis(0, par)
%   [F, S, I]    = pairbasis(1, par, u1, MXFA, MXFB, q1, q2, q3)
%   [f, Fx]      = pairbasis(2, par, x, MXFA, MXFB)
%   [A, B, C, E] = pairbasis(3, par, a, MXFA, MXFB, q1, q2, q3)
%   [f, Fx]      = pairbasis(5, par, u1, MXFA, MXFB)
%   [R, r]       = pairbasis(6, par, u1, MXFA, MXFB, q1, q2, q3)
%   [R, r]       = pairbasis(7, par, u1, MXFA, MXFB)
%
% par = [nP nT] sets the group sizes (truncated toward zero); N = nP + nT.
% The P group takes slots (columns) 1..nP, the T group slots nP+1..N. A
% group of 1, 2 or 3 holds that many of the functions below, in order; a
% group of 0 or more than 3 holds none, its slots stay 0. With
% X = psi - FB, D = FA - FB, Delta = FB - FA and the normalised flux
% x = (psi - FA)/(FB - FA):
%   k  value               primitive from FB      f_k(x)           F_k(x) from x = 1
%   1  X                   X^2/2                  x - 1            (x-1)^2/2
%   2  X(X - D)            (X^2/2)((2/3)X - D)    x(x - 1)         (x-1)^2(2x+1)/6
%   3  (2X - D)X(X - D)    X^2(X - D)^2/2         (2x-1)x(x-1)     x^2(x-1)^2/2
% Function k equals Delta^k*f_k and its primitive Delta^(k+1)*F_k. With
% par = [1 2] the set is that of tribasis, up to the last few digits.
% MODE is truncated toward zero. Inputs a mode does not list are neither
% checked nor read.
%
% Inputs
%   MODE  numeric scalar: 0, 1, 2, 3, 5, 6 or 7.
%   par   double, 2 elements: [nP nT], each 0 or more, with nP+nT < 2^31.
%   u1    double: the map, (nzy+2)*(nry+2) elements, column length nzy+2
%         (mode 1); normalised flux values x, any size (mode 2); N
%         coefficients a, in slot order (mode 3).
%   MXFA, MXFB  numeric, one element each: the flux at the axis and at the
%         boundary. Read whenever given.
%   q1    int8 nzy-by-nry domain mask over the interior of the map, nonzero
%         inside (mode 1); numeric scalar P-group factor (mode 6).
%   q2    double, nry elements: P-group column weight (mode 1); numeric
%         scalar T-group factor (mode 6).
%   q3    double, nry elements: T-group column weight (mode 1); numeric
%         scalar common factor (modes 3, 6).
%
% Outputs (all double; ask for fewer and get the leading ones)
%   Mode 0: P and T, N-by-1 flags of the P-group and T-group functions; ALL,
%     1-by-N flags of both.
%   Mode 1: F, (nzy*nry)-by-N weighted values (q2(j) for the P group, q3(j)
%     for the T group), row i + j*nzy (0-based) for interior point (i, j),
%     zero outside the domain; S, 1-by-N sums over the domain points; I,
%     1-by-N sums of weight times primitive over the domain points.
%   Mode 2: f and Fx, numel(x)-by-N, the f_k and F_k in their slots.
%   Mode 3: with c = 0.159154943091895*q3 and m = 2e-7*q3, N-by-1 each:
%     A = a*c*Delta^k on P slots, B = a*m*Delta^k on T slots (the
%     coefficients of the f_k), C = A*Delta and E = B*Delta (of the F_k).
%   Mode 5: values and primitives at the axis, 1-by-N each: D in the first
%     slot of each group, primitives D^2/2 and -D^3/6.
%   Mode 6: R, one curvature row per function 2 or 3 of a group, with
%     2*Delta^2 and 2*sqrt(3)*Delta^3 times q1*q3 (P group) or q2*q3
%     (T group); (nP-1) + (nT-1) rows, a group of 0 giving none; r zeros.
%   Mode 7: constraint rows on the P group, r zeros: nP = 1 gives [3 0 ...];
%     nP = 2 or 3 gives two rows, [3 Delta 0 ...; 1 Delta Delta^2 ...]
%     (Delta^2 only for nP = 3); any other nP gives nP zero rows.
%
% Errors
%   pairbasis:nargin     fewer than 2 inputs, or not the count MODE needs
%                        (2, 8, 5, 8, 5, 8, 5 for modes 0, 1, 2, 3, 5, 6, 7).
%   pairbasis:inputType  an input of the wrong class.
%   pairbasis:inputSize  an input of the wrong size.
%   pairbasis:par        a negative or non-finite count, or nP+nT >= 2^31.
%   pairbasis:multiD     MXFA or MXFB with other than one element.
%   pairbasis:mode       MODE names no mode (4, negative, above 7, NaN).
%   pairbasis:nargout    more outputs requested than the mode makes.
%   Sizes past 32 bits (2147483647) and counts that are not finite 32-bit
%   numbers after truncation are refused with their true value.
%
% Example
%   q1 = int8([1 1; 0 1; 1 1]);
%   u = reshape(linspace(0, 1, 20), 5, 4);
%   [F, S, I] = pairbasis(1, [2 3], u, 1, 0, q1, [1 1], [2 2]);
%   % F is 6-by-5 (one row per interior node, zero where q1 is 0),
%   % S = [2.6316 -1.1524 5.2632 -2.3047 -0.1225] (to 5 digits)
%   [R, r] = pairbasis(7, [2 3], [], 1, 0);
%   % R = [3 -1 0 0 0; 1 -1 0 0 0], r = [0; 0]
%
% CONVERTMASK turns regionmask's logical mask into q1.
%
% See also tribasis, convertmask, regionmask, fluxsolve.

% Runs only when the compiled module, which stands before this file on the
% path, is missing.
missingmodule(mfilename);
end

## par = [1 2] is the set of tribasis, up to the last digits; mode 7 differs.
%!test
%! q1 = int8 ([1 1; 0 1; 1 0]);
%! u = reshape (cos (1:20) * 2.3, 5, 4);
%! [a, b, c] = pairbasis (1, [1 2], u, 0.9, -1.4, q1, [0.3 1.9], [2.2 0.7]);
%! [ta, tb, tc] = tribasis (1, false, u, 0.9, -1.4, q1, [0.3 1.9], [2.2 0.7]);
%! assert ({a, b, c}, {ta, tb, tc}, 1e-13);
%! [f, F] = pairbasis (2, [1.9 2.9], (-1:0.25:2)', 0, 0);
%! [tf, tF] = tribasis (2, false, (-1:0.25:2)', 0, 0);
%! assert ({f, F}, {tf, tF}, 1e-14);
%! [R, r] = pairbasis (7, [1 2], 0, 0.9, -1.4);
%! assert ({R, r}, {[3 0 0], 0});

## Normalised functions of full groups against their closed forms.
%!test
%! x = linspace (-1, 2, 9)';
%! [f, F] = pairbasis (2, [0 3], x, 0, 0);
%! assert (f, [x - 1, x .* (x - 1), (2*x - 1) .* x .* (x - 1)], 1e-15);
%! assert (F, [(x - 1).^2 / 2, (x - 1).^2 .* (2*x + 1) / 6, x.^2 .* (x - 1).^2 / 2], 1e-14);

%!test
%! [P, T, A] = pairbasis (0, [4 1]);
%! assert ({P, T, A}, {zeros(5, 1), [0; 0; 0; 0; 1], [0 0 0 0 1]});
%! [R, r] = pairbasis (6, [4 1], 0, 1, 2, 1, 1, 1);
%! assert ({R, r}, {zeros(3, 5), zeros(3, 1)});
%! [R, r] = pairbasis (7, [0 3], 0, 1, 2);
%! assert ({size(R), size(r)}, {[0 3], [0 1]});

%!error <pairbasis expects exactly 4 output arguments but got 5 instead> [a, b, c, d, e] = pairbasis (3, [1 2], [1 2 3], 1, 1, 1, 1, 1);

%!demo
%! ## The functions f_k and primitives F_k of a full set, par = [3 3], over
%! ## the normalised flux from axis (0) to boundary (1).
%! x = linspace (0, 1, 101)';
%! [f, Fx] = pairbasis (2, [3 3], x, 1, 0);
%! subplot (2, 1, 1); plot (x, f(:, 1:3)); ylabel ("f_k(x)");
%! legend ("k = 1", "k = 2", "k = 3", "location", "southwest");
%! title ("pairbasis mode 2: P group (the T group holds the same)");
%! subplot (2, 1, 2); plot (x, Fx(:, 1:3)); ylabel ("F_k(x)"); xlabel ("normalised flux x");
