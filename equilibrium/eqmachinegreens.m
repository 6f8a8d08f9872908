function [G, Br, Bz] = eqmachinegreens(m, r, z)
% EQMACHINEGREENS  Flux and poloidal field per ampere of each coil of a machine at given points.
%
%   [G, Br, Bz] = eqmachinegreens(m, r, z)
%
%   For the npoints points (r(:), z(:)): G, Br and Bz are npoints-by-ncoils,
%   the flux (Wb/rad) and field (T) of each coil carrying 1 A per turn, the
%   sum over its filaments weighted by their turns (the equilibrium core's;
%   within a filament's radius, m.radius, it is a round wire of uniform
%   current, so the flux stays finite on the coil itself).
%
%   See also eqmachine, eqgreens.
if nargin ~= 3
  error('eq:input', 'eqmachinegreens: takes a machine and the points r, z');
end
if nargout > 1
  [G, Br, Bz] = eqcore('machine_flux', m, r(:), z(:));
else
  G = eqcore('machine_flux', m, r(:), z(:));
end
end

%!test
%! ## One filament per coil, away from it: the coil's columns are the
%! ## filament's Green's functions times its turns.
%! m = eqmachine ({"A", 1.2, 0.3, 0, 0, 7, -1, 1; "B", 0.6, -0.4, 0, 0, 2, -1, 1});
%! r = [0.5; 1.0; 1.5]; z = [0.2; -0.1; 0.6];
%! [G, Br, Bz] = eqmachinegreens (m, r, z);
%! [g, br, bz] = eqgreens (r, z, 1.2, 0.3);
%! assert (G(:, 1), 7 * g, 1e-15);
%! assert ([Br(:, 1), Bz(:, 1)], 7 * [br, bz], 1e-15);
%! assert (G(:, 2), 2 * eqgreens (r, z, 0.6, -0.4), 1e-15);
