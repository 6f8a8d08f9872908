function [G, Br, Bz] = eqmachinegreens(m, r, z)
% EQMACHINEGREENS  Flux and poloidal field per ampere of each coil of a machine at given points.
%
%   [G, Br, Bz] = eqmachinegreens(m, r, z)
%
%   For the npoints points (r(:), z(:)): G, Br and Bz are npoints-by-ncoils,
%   the flux (Wb/rad) and field (T) of each coil carrying 1 A per turn, the
%   sum over its filaments (EQGREENS) weighted by their turns.
%
%   See also eqmachine, eqgreens.
r = r(:); z = z(:);
nc = numel(m.coils);
G = zeros(numel(r), nc); Br = G; Bz = G;
if nargout > 1
  [g, br, bz] = eqgreens(r, z, m.fr', m.fz');
else
  g = eqgreens(r, z, m.fr', m.fz');
end
for k = 1:nc
  on = m.owner == k;
  G(:, k) = g(:, on) * m.turns(on);
  if nargout > 1
    Br(:, k) = br(:, on) * m.turns(on);
    Bz(:, k) = bz(:, on) * m.turns(on);
  end
end
end

%!test
%! ## One filament per coil: the coil's columns are the filament's Green's
%! ## functions times its turns.
%! m = eqmachine ({"A", 1.2, 0.3, 0, 0, 7, -1, 1; "B", 0.6, -0.4, 0, 0, 2, -1, 1});
%! r = [0.5; 1.0; 1.5]; z = [0.2; -0.1; 0.6];
%! [G, Br, Bz] = eqmachinegreens (m, r, z);
%! [g, br, bz] = eqgreens (r, z, 1.2, 0.3);
%! assert (G(:, 1), 7 * g, 1e-15);
%! assert ([Br(:, 1), Bz(:, 1)], 7 * [br, bz], 1e-15);
%! assert (G(:, 2), 2 * eqgreens (r, z, 0.6, -0.4), 1e-15);
