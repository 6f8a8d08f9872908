function [out, ok] = eqcoilfit(a, b, c)
% EQCOILFIT  Coil currents for a shape: isoflux pairs, X-points, psi values, Tikhonov term and current limits.
%
%   fit = eqcoilfit(g, machine, constraints)
%   [I, converged] = eqcoilfit(fit, psi_plasma)
%
%   constraints is a struct with the fields
%     isoflux      k-by-4 rows [r1 z1 r2 z2] of points on one flux surface
%     xpoints      k-by-2 rows [r z] where the poloidal field must vanish
%     psivals      k-by-3 rows [r z psi]: the total flux psi (Wb/rad) there
%     isoflux_weight, xpoint_weight, psival_weight   weights of the kinds of
%                  rows (the X-point rows are the flux gradient, Wb/m, over 1 m)
%     tikhonov     weight (>= 0) of the norm of the currents scaled by their
%                  limits, relative to the mean diagonal of the least-squares
%                  matrix
%   (missing fields: none, none, none, 1, 1, 1, 1e-4). Every point must lie
%   on the grid. The first form sets the fit up in the equilibrium core (the
%   coils' rows, the factored matrix and the current limits as bounds; kept
%   by the core for these inputs) and returns a struct holding the inputs
%   and the counts rows, circuits and coils. The second gives the coil
%   currents (A per turn, fixed coils included) that minimise the weighted
%   residual with the plasma flux map psi_plasma within the limits, and
%   whether the bounded fit met its stopping rule. A fit without a unique
%   solution is the error eq:singularFit; a refused input eq:input.
%
%   See also eqfreeboundary, qpgeneral, eqmachine.
if nargin == 2 && isstruct(a) && isfield(a, 'constraints') && isfield(a, 'machine')
  [out, ok] = eqcore('coilfit', a.grid, a.machine, a.constraints, b);
  return;
end
if nargin ~= 3
  error('eq:input', 'eqcoilfit: takes (g, machine, constraints) or (fit, psi_plasma)');
end
out = eqcore('coilfit', a, b, c);
out.grid = a;
out.machine = b;
out.constraints = c;
end

%!test
%! ## Two coils, one isoflux pair, tight limits: the currents stay within them.
%! g = eqgrid ([0.5 1.5], [-1 1], 17, 17);
%! m = eqmachine ({"A", 1.0, 1.3, 0, 0, 1, -5e3, 5e3; "B", 1.0, -1.3, 0, 0, 1, -2e3, 2e3});
%! c = struct ("isoflux", [0.8 0.2 1.2 -0.3]);
%! fit = eqcoilfit (g, m, c);
%! psi = 1e-3 * g.Z;          # a plasma flux rising with z
%! [I, ok] = eqcoilfit (fit, psi);
%! assert (ok);
%! assert (all (I >= m.imin - 1e-6 & I <= m.imax + 1e-6));
%! assert (any (abs (abs (I) - [5e3; 2e3]) < 1e-3));

%!error <need isoflux pairs> eqcoilfit (eqgrid ([0.5 1.5], [-1 1], 9, 9), eqmachine ({"A", 1, 2, 0, 0, 1, -1, 1}), struct ())
