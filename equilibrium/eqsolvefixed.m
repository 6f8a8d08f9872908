function F = eqsolvefixed(g, FB, J, order)
% EQSOLVEFIXED  A flux map from its boundary values and current density, to second or fourth order.
%
%   F = eqsolvefixed(g, FB, J)
%   F = eqsolvefixed(g, FB, J, 4)
%
%   g is an EQGRID, FB the boundary values in boundary order, J the current
%   density (A/m^2) on the interior nodes. With order 4 the second-order
%   solution is corrected once (deferred correction): its truncation error
%
%     tau = dz^2/12 psi_zzzz + dr^2/12 psi_rrrr - dr^2/(6 r) psi_rrr
%
%   is estimated from it by central differences (shifted by one node next
%   to the boundary) and L_h psi = -mu0 r J + tau solved again with the same
%   boundary: one more FLUXSOLVE call, and the error falls at fourth order.
%
%   See also eqgrid, eqplasmaflux, fluxsolve.
if nargin < 4
  order = 2;
end
F = fluxsolve(FB, J, g.CX, g.CQ, g.CR, g.CS, g.CI, g.CO, 0);
if order == 4
  ri = g.r(2:end-1);
  F = fluxsolve(FB, J - truncation(g, F) ./ (g.mu0 * ri), g.CX, g.CQ, g.CR, g.CS, g.CI, g.CO, 0);
elseif order ~= 2
  error('fluxkernels:eqsolvefixed', 'eqsolvefixed: order must be 2 or 4, not %g', order);
end
end

function t = truncation(g, F)
d4mid = [1 -4 6 -4 1]; d4end = [2 -9 16 -14 6 -1];
d3mid = [-0.5 1 0 -1 0.5]; d3end = [-1.5 5 -6 3 -0.5];
zzzz = along(F(:, 2:end-1), d4mid, d4end, false);
rrrr = along(F(2:end-1, :)', d4mid, d4end, false)';
rrr = along(F(2:end-1, :)', d3mid, d3end, true)';
t = zzzz / (12 * g.dz^2) + rrrr / (12 * g.dr^2) - rrr ./ (6 * g.dr * g.r(2:end-1));
end

function out = along(c, wmid, wend, odd)
% A difference along the columns of c (n rows) at rows 2..n-1.
n = size(c, 1);
out = zeros(n - 2, size(c, 2));
for k = 1:numel(wmid)
  out(2:end-1, :) = out(2:end-1, :) + wmid(k) * c(k:n-5+k, :);
end
first = zeros(1, size(c, 2)); last = first;
for k = 1:numel(wend)
  first = first + wend(k) * c(k, :);
  last = last + wend(k) * c(n + 1 - k, :);
end
out(1, :) = first;
out(end, :) = last * (1 - 2 * odd);
end

%!test
%! ## A Solov'ev flux (operator -(R^2 + 0.8)): second order plain, fourth corrected.
%! err = zeros (2, 2);
%! for k = 1:2
%!   n = 2^(k + 4) + 1;
%!   g = eqgrid ([0.5 1.5], [-0.6 0.6], n, n);
%!   P = -((g.R.^2 - 1).^2 / 8 + 0.4 * g.Z.^2 + 0.2 * (g.Z.^2 - g.R.^2 .* log (g.R)));
%!   Ri = g.R(2:end-1, 2:end-1);
%!   J = (Ri.^2 + 0.8) ./ (g.mu0 * Ri);
%!   err(k, 1) = max (abs (eqsolvefixed (g, P(g.bindex)', J) - P)(:));
%!   err(k, 2) = max (abs (eqsolvefixed (g, P(g.bindex)', J, 4) - P)(:));
%! end
%! ratio = err(1, :) ./ err(2, :);
%! assert (ratio(1) > 3.8 && ratio(1) < 4.2);
%! assert (ratio(2) > 14 && ratio(2) < 17);
