## Free-boundary equilibria in Octave (the eq*.m functions) against
## references they do not compute: Green's functions written out here,
## analytic maps with known domains, and a plasma that cannot fit the box.

%!function psi = filament (r, z, rc, zc)
%!  ## (mu0/pi) sqrt(r rc)/k ((1 - k^2/2) K - E), k^2 = 4 r rc/((r + rc)^2 + (z - zc)^2)
%!  m = 4 * r .* rc ./ ((r + rc).^2 + (z - zc).^2);
%!  psi = 4e-7 * sqrt (r .* rc ./ m) .* ((1 - m / 2) .* legendreke (m, 1) - legendreke (m, 2));
%!endfunction

%!test
%! ## Vacuum: no plasma current, the map is the coils' Green's sum at every node.
%! g = eqgrid ([0.3 1.8], [-1.2 1.2], 33, 33);
%! m = eqmachine ({"A", 1.1, 1.4, 0.15, 0.15, 50, -2e4, 2e4; "B", 2.0, -0.3, 0, 0, 10, -2e4, 2e4});
%! [psi_p, FB] = eqplasmaflux (g, zeros (31, 31));
%! I = [1.5e3; -700];
%! psi = psi_p + reshape (eqmachinegreens (m, g.R(:), g.Z(:)) * I, 33, 33);
%! want = zeros (33);
%! for k = 1:numel (m.fr)
%!   want += I(m.owner(k)) * m.turns(k) * filament (g.R, g.Z, m.fr(k), m.fz(k));
%! end
%! assert (max (abs (psi(:) - want(:))) <= 1e-13 * max (abs (want(:))));

%!test
%! ## A limiter inside the saddles: the plasma stops at the wall.
%! g = eqgrid ([0.3 1.7], [-1 1], 57, 65);
%! F = -2 * (g.R - 1).^2 - g.Z.^2 + g.Z.^4 / (2 * 0.5^2);
%! wall = [0.75 -0.3; 1.3 -0.3; 1.3 0.3; 0.75 0.3];
%! d = eqdomain (g, F, wall);
%! assert (d.limited);
%! assert (d.psi_boundary, -2 * 0 - 0.09 + 0.0081 / 0.5, 1e-4);
%! Ri = g.R(2:end-1, 2:end-1); Zi = g.Z(2:end-1, 2:end-1);
%! want = F(2:end-1, 2:end-1) > d.psi_boundary & Ri > 0.75 & Ri < 1.3 & abs (Zi) < 0.3;
%! assert (isequal (d.mask, want));

%!error <touches the grid box>
%! ## No limiter and a shape wider than the box.
%! g = eqgrid ([0.3 1.8], [-1.2 1.2], 33, 33);
%! m = eqmachine ({"PFU", 1.1, 1.4, 0.15, 0.15, 50, -2e4, 2e4; "PFL", 1.1, -1.4, 0.15, 0.15, 50, -2e4, 2e4;
%!                 "PFO", 2.0, 0, 0.15, 0.2, 50, -2e4, 2e4; "CS", 0.18, 0, 0.08, 1.6, 100, -2e4, 2e4});
%! c = struct ("isoflux", [0.5 0 1.6 0; 0.5 0 1.0 1.0]);
%! eqfreeboundary (g, m, c, eqprofiles (3e5, "beta_p", 0.4));
