function F = eqsolvefixed(g, FB, J, order)
% EQSOLVEFIXED  A flux map from its boundary values and current density, to second or fourth order.
%
%   F = eqsolvefixed(g, FB, J)
%   F = eqsolvefixed(g, FB, J, 4)
%
%   g is an EQGRID, FB the boundary values in boundary order, J the current
%   density (A/m^2) on the interior nodes. The solve is fluxsolve's cyclic
%   reduction with its upper levels by partial fractions: the same solution
%   to rounding, not fluxsolve's bits. With order 4 the second-order
%   solution is corrected once (deferred correction): its truncation error
%
%     tau = dz^2/12 psi_zzzz + dr^2/12 psi_rrrr - dr^2/(6 r) psi_rrr
%
%   is estimated from it by central differences (shifted by one node next
%   to the boundary) and L_h psi = -mu0 r J + tau solved again with the same
%   boundary: one more FLUXSOLVE step, and the error falls at fourth order.
%   The equilibrium core does both solves.
%
%   See also eqgrid, eqplasmaflux, fluxsolve.
if nargin < 4
  order = 2;
end
F = eqcore('solve_fixed', g, FB, J, order);
end

%!test
%! ## A uniform boundary value and no current: the map is that value.
%! g = eqgrid ([0.5 1.5], [-1 1], 9, 9);
%! F = eqsolvefixed (g, 2.5 * ones (numel (g.bindex), 1), zeros (7, 7));
%! assert (F, 2.5 * ones (9, 9), 1e-14);

%!error <order must be 2 or 4> eqsolvefixed (eqgrid ([0.5 1.5], [-1 1], 9, 9), zeros (32, 1), zeros (7, 7), 3)
