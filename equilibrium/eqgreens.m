function [psi, Br, Bz] = eqgreens(r, z, rc, zc)
% EQGREENS  Flux and poloidal field per ampere of circular filaments.
%
%   [psi, Br, Bz] = eqgreens(r, z, rc, zc)
%   w = eqgreens('self', r, h)
%
%   A filament of radius rc at height zc carrying 1 A gives at (r, z), the
%   arrays broadcasting against each other,
%
%     psi = mu0/(2 pi) * beta * ((1 - m/2) K(m) - E(m))         (Wb/rad)
%     Bz  = mu0/(2 pi alpha^2 beta) * ((rc^2 - r^2 - dz^2) E + alpha^2 K)
%     Br  = mu0 dz/(2 pi alpha^2 beta r) * ((rc^2 + r^2 + dz^2) E - alpha^2 K)
%
%   with dz = z - zc, beta^2 = (r + rc)^2 + dz^2, alpha^2 = (r - rc)^2 + dz^2
%   and m = 4 r rc / beta^2; Br = -(1/r) dpsi/dz and Bz = (1/r) dpsi/dr.
%   These are the equilibrium core's line filaments (singular on the
%   filament itself; EQMACHINEGREENS gives coils a finite radius).
%
%   The 'self' form gives the value that replaces the singular flux at a
%   coincident node of a line of nodes h apart: near the filament psi =
%   mu0 r/(2 pi) (ln(8 r/s) - 2), and the trapezoidal rule with ln|s| at s = 0
%   taken as ln(h/(2 pi)) integrates f(s) ln|s| to second order.
%
%   See also eqmachine, eqmachinegreens.
if ischar(r)
  w = z + 0 * rc;
  psi = eqcore('self_flux', w, rc + 0 * z);
  return;
end
% Broadcasting is the conversion's part: every argument to the common size.
e = 0 * (r + z + rc + zc);
if nargout > 1
  [psi, Br, Bz] = eqcore('filament', r + e, z + e, rc + e, zc + e);
else
  psi = eqcore('filament', r + e, z + e, rc + e, zc + e);
end
end

%!test
%! ## The field is the flux's derivative over r: Br = -psi_z/r, Bz = psi_r/r.
%! r = [0.4 0.9 1.6]; z = [-0.5 0.2 0.8]; h = 1e-5;
%! [~, Br, Bz] = eqgreens (r, z, 1.2, 0.1);
%! dz = (eqgreens (r, z + h, 1.2, 0.1) - eqgreens (r, z - h, 1.2, 0.1)) / (2 * h);
%! dr = (eqgreens (r + h, z, 1.2, 0.1) - eqgreens (r - h, z, 1.2, 0.1)) / (2 * h);
%! assert (Br, -dz ./ r, 1e-4 * max (abs (Br)));
%! assert (Bz, dr ./ r, 1e-4 * max (abs (Bz)));
