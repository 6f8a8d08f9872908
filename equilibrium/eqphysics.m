function ph = eqphysics(g, machine, profiles, res, varargin)
% EQPHYSICS  q, beta, li, shape, strike points and coil forces of an equilibrium.
%
%   ph = eqphysics(g, machine, profiles, res)
%   ph = eqphysics(..., 'fvac', F0, 'psi_n', x, 'coil_forces', false)
%
%   g, machine and profiles as res (from EQFREEBOUNDARY) was solved with;
%   F0 is R B_phi of the vacuum field (T m, with its sign; by default the
%   profiles' fvac, which must then be non-zero); x the levels of the
%   normalised flux (default 101 from 0 to 1). Computed in the equilibrium
%   core, with the same names as Python's fluxkernels.equilibrium.Physics:
%     per level   psi_n, psi, F, p, pprime, ffprime, q, volume, area,
%                 current (enclosed), dvdpsi, avg_inv_r2, avg_b2,
%                 avg_grad_psi2_r2
%     scalars     q0, q95, q_min, q_min_psi_n, fvac, b0, ip, plasma_volume,
%                 plasma_area, beta_p, beta_p_area, beta_t, beta_n,
%                 stored_energy, li1, li2, li3, r_axis, z_axis, psi_axis,
%                 psi_boundary, r_geo, z_geo, minor_radius, aspect_ratio,
%                 elongation, triangularity_upper, triangularity_lower,
%                 shafranov_shift, perimeter, limited
%     shapes      strike_points, lcfs ([R Z] rows), psi_n_grid (nz-by-nr),
%                 coil_force_r, coil_force_z (N, one per coil)
%   Convention COCOS 7 (psi in Wb/rad; a positive current makes the axis a
%   maximum of psi). beta_p = 4 int p dV/(mu0 Ip^2 R_axis); beta_t =
%   2 mu0 <p>/B0^2, B0 = fvac/R_geo; beta_n = 100 beta_t a |B0|/|Ip in MA|;
%   li1 = <Bp^2>/(mu0 Ip/perimeter)^2, li2 = 2 int Bp^2 dV/(mu0^2 Ip^2
%   R_axis), li3 the same with R_geo; forces F_R = 2 pi r I Bz, F_Z =
%   -2 pi r I Br per filament, from the plasma and the other coils.
%
%   See also eqfreeboundary, eqwritegeqdsk, eqprofiles.
ph = eqcore('physics', g, machine, profiles, res, options(varargin));
end

function o = options(args)
o = struct();
if mod(numel(args), 2) ~= 0
  error('eq:input', 'eqphysics: options come as NAME, VALUE pairs');
end
for k = 1:2:numel(args)
  if ~ischar(args{k}) || ~any(strcmp(args{k}, {'fvac', 'psi_n', 'coil_forces'}))
    error('eq:input', 'eqphysics: unknown option %s', num2str(args{k}));
  end
  o.(args{k}) = args{k + 1};
end
end

%!test
%! ## A limited plasma in four coils: beta_p as scaled, the enclosed current
%! ## at the edge the plasma current, no net vertical force on the up-down
%! ## symmetric machine.
%! g = eqgrid ([0.3 1.8], [-1.2 1.2], 33, 33);
%! m = eqmachine ({"CS", 0.18, 0, 0.08, 1.6, 100, -2e4, 2e4; "PFU", 1.1, 1.4, 0.15, 0.15, 50, -2e4, 2e4;
%!                 "PFL", 1.1, -1.4, 0.15, 0.15, 50, -2e4, 2e4; "PFO", 2.0, 0, 0.15, 0.2, 50, -2e4, 2e4},
%!                [0.45 -1; 1.6 -1; 1.6 1; 0.45 1]);
%! c = struct ("isoflux", [1.33 0 0.67 0; 1.33 0 1.0 0.45; 1.33 0 1.0 -0.45]);
%! p = eqprofiles (2e5, "beta_p", 0.5, "fvac", 1);
%! res = eqfreeboundary (g, m, c, p);
%! ph = eqphysics (g, m, p, res);
%! assert (ph.beta_p, 0.5, 1e-9);
%! assert (ph.current(end), 2e5, 2e3);
%! assert (abs (sum (ph.coil_force_z)) < 1e-6 * max (abs (ph.coil_force_z)));
%! assert (ph.q95 > ph.q0 && ph.q0 > 1);
%! ## The same file read back gives the same current and map.
%! f = [tempname() ".geqdsk"];
%! w = eqwritegeqdsk (f, g, m, p, res);
%! e = eqreadgeqdsk (f);
%! delete (f);
%! assert (e.current, 2e5, 1e-4);
%! assert (e.psi, res.psi, 1e-8 * max (abs (res.psi(:))));
%! assert (e.qpsi, w.qpsi, 1e-8 * max (abs (w.qpsi)));
