function [J, state] = eqcurrent(p, g, F, d)
% EQCURRENT  The current density of profiles over the domain of a flux map.
%
%   [J, state] = eqcurrent(p, g, F, d)
%
%   p from EQPROFILES, g an EQGRID, F the map and d its EQDOMAIN. The
%   equilibrium core takes PAIRBASIS's functions over the domain, their sums
%   and their weighted primitives (weights r for the P group and 1/(mu0 r)
%   for the T group) and scales them to the plasma current and the pressure.
%   J is the (nz-2)-by-(nr-2) current density (A/m^2); state has the
%   map-form coefficients, alpha_p, alpha_t and the ip, p_axis and beta_p
%   they give (beta_p from the pressure integral over the domain).
%
%   See also eqprofiles, eqfreeboundary, pairbasis.
[J, state] = eqcore('current', g, p, F, d);
end

%!test
%! ## The current over the domain is the plasma current; the pressure on
%! ## axis is met when it is asked for.
%! g = eqgrid ([0.3 1.7], [-1 1], 33, 33);
%! F = -2 * (g.R - 1).^2 - g.Z.^2 + g.Z.^4 / (2 * 0.5^2);
%! d = eqdomain (g, F);
%! [J, s] = eqcurrent (eqprofiles (2e5, 'p_axis', 1e4, 'ff_shape', [1 0.3]), g, F, d);
%! assert (sum (J(:)) * g.dr * g.dz, 2e5, 1e-9 * 2e5);
%! assert (s.p_axis, 1e4, 1e-9 * 1e4);
%! assert (all (J(! d.mask) == 0));
