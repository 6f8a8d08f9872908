function [J, state] = eqcurrent(p, g, F, d)
% EQCURRENT  The current density of profiles over the domain of a flux map.
%
%   [J, state] = eqcurrent(p, g, F, d)
%
%   p from EQPROFILES, g an EQGRID, F the map and d its EQDOMAIN. PAIRBASIS
%   (mode 1, weights r for the P group and 1/(mu0 r) for the T group) gives
%   the functions over the domain, their sums and their weighted primitives;
%   mode 5 their primitives at the axis. J is the (nz-2)-by-(nr-2) current
%   density (A/m^2); state has the map-form coefficients, alpha_p, alpha_t
%   and the ip, p_axis and beta_p they give.
%
%   See also eqprofiles, eqfreeboundary, pairbasis.
nP = numel(p.p_shape);
pa = d.axis(3); pb = d.psi_boundary;
ri = g.r(2:end-1)';
[G, S2, S3] = pairbasis(1, p.par, F, pa, pb, d.mask_int8, ri, 1 ./ (g.mu0 * ri));
[~, Paxis] = pairbasis(5, p.par, F, pa, pb);
delta = pb - pa;
powers = [1:nP, 1:numel(p.ff_shape)]';
c = [p.p_shape; p.ff_shape] ./ delta .^ powers;
cP = c(1:nP); cT = c(nP+1:end);
area = g.dr * g.dz;
volume_p = 2 * pi * area * (S3(1:nP) * cP);     % integral of p dV per alpha_P
if ~isempty(p.p_axis)
  alpha_p = p.p_axis / (Paxis(1:nP) * cP);
elseif ~isempty(p.beta_p)
  alpha_p = p.beta_p * g.mu0 * p.ip^2 * d.axis(1) / (4 * volume_p);
else
  alpha_p = 0;
end
alpha_t = (p.ip / area - alpha_p * (S2(1:nP) * cP)) / (S2(nP+1:end) * cT);
a = [alpha_p * cP; alpha_t * cT];
J = reshape(G * a, numel(g.z) - 2, numel(g.r) - 2);
state = struct('coefficients', a, 'alpha_p', alpha_p, 'alpha_t', alpha_t, ...
               'ip', area * (S2 * a), 'p_axis', Paxis(1:nP) * a(1:nP), ...
               'beta_p', 4 * alpha_p * volume_p / (g.mu0 * p.ip^2 * d.axis(1)));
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
