## Free-boundary equilibria in Octave (the eq*.m functions over the
## equilibrium core) against references they do not compute: Green's
## functions written out here, analytic maps with known domains and orders,
## symmetries of the problem, and a plasma that cannot fit the box; then
## every refused input, with its identifier and culprit.

%!function psi = filament (r, z, rc, zc)
%!  ## (mu0/pi) sqrt(r rc)/k ((1 - k^2/2) K - E), k^2 = 4 r rc/((r + rc)^2 + (z - zc)^2)
%!  m = 4 * r .* rc ./ ((r + rc).^2 + (z - zc).^2);
%!  psi = 4e-7 * sqrt (r .* rc ./ m) .* ((1 - m / 2) .* legendreke (m, 1) - legendreke (m, 2));
%!endfunction

%!function [g, m, c] = small_machine ()
%!  ## A limited plasma's machine on a coarse grid, up-down symmetric.
%!  g = eqgrid ([0.3 1.8], [-1.2 1.2], 33, 33);
%!  m = eqmachine ({"PFU", 1.1, 1.4, 0.15, 0.15, 50, -2e4, 2e4; "PFL", 1.1, -1.4, 0.15, 0.15, 50, -2e4, 2e4;
%!                  "PFO", 2.0, 0, 0.15, 0.2, 50, -2e4, 2e4; "CS", 0.18, 0, 0.08, 1.6, 100, -2e4, 2e4}, ...
%!                 [0.45 -0.9; 1.6 -0.9; 1.6 0.9; 0.45 0.9]);
%!  c = struct ("isoflux", [1.33 0 0.95 0.45; 1.33 0 0.95 -0.45; 1.33 0 0.62 0]);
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
%! ## Green's consistency: the plasma's own flux on the boundary (von
%! ## Hagenow) is the filament sum of its current, to second order in the
%! ## grid step and better at fourth order.
%! err = zeros (2, 2);
%! for k = 1:2
%!   n = 2^(k + 4) + 1;
%!   g = eqgrid ([0.5 1.5], [-0.6 0.6], n, n);
%!   Ri = g.R(2:end-1, 2:end-1); Zi = g.Z(2:end-1, 2:end-1);
%!   J = max (0, 1 - ((Ri - 1) / 0.25).^2 - (Zi / 0.3).^2).^2 * 1e6;
%!   want = filament (g.R(g.bindex)', g.Z(g.bindex)', Ri(:)', Zi(:)') * J(:) * g.dr * g.dz;
%!   for o = 1:2
%!     [~, FB] = eqplasmaflux (g, J, 2 * o);
%!     err(k, o) = max (abs (FB - want)) / max (abs (want));
%!   end
%! end
%! assert (err(2, 1) < 1e-3);
%! assert (err(1, 1) / err(2, 1) > 3);
%! assert (err(2, 2) < err(2, 1));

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

%!test
%! ## Domains of an analytic map with saddles at (1, +-0.5), level -0.125:
%! ## diverted without a limiter, limited by a wall inside the saddles.
%! g = eqgrid ([0.3 1.7], [-1 1], 57, 65);
%! F = -2 * (g.R - 1).^2 - g.Z.^2 + g.Z.^4 / (2 * 0.5^2);
%! Ri = g.R(2:end-1, 2:end-1); Zi = g.Z(2:end-1, 2:end-1);
%! d = eqdomain (g, F);
%! assert (! d.limited);
%! assert (d.psi_boundary, -0.125, 1e-3);
%! assert (sortrows (d.xpoints(:, 1:2)), [1 -0.5; 1 0.5], max (g.dr, g.dz));
%! assert (isequal (d.mask, F(2:end-1, 2:end-1) > d.psi_boundary & abs (Zi) < 0.5));
%! wall = [0.75 -0.3; 1.3 -0.3; 1.3 0.3; 0.75 0.3];
%! d = eqdomain (g, F, wall);
%! assert (d.limited);
%! assert (d.psi_boundary, -2 * 0 - 0.09 + 0.0081 / 0.5, 1e-4);
%! want = F(2:end-1, 2:end-1) > d.psi_boundary & Ri > 0.75 & Ri < 1.3 & abs (Zi) < 0.3;
%! assert (isequal (d.mask, want));

%!test
%! ## Up-down symmetry: a symmetric machine and shape give a symmetric map,
%! ## with the axis on the midplane; the reversed current gives the negated
%! ## map (every equation is odd in the current), its axis a minimum.
%! [g, m, c] = small_machine ();
%! up = eqfreeboundary (g, m, c, eqprofiles (2e5, "beta_p", 0.3));
%! scale = max (abs (up.psi(:)));
%! assert (max (abs (up.psi - flipud (up.psi))(:)) <= 1e-8 * scale);
%! assert (abs (up.axis(2)) <= 0.01 * g.dz);
%! down = eqfreeboundary (g, m, c, eqprofiles (-2e5, "beta_p", 0.3));
%! assert (max (abs (down.psi(:) + up.psi(:))) <= 1e-7 * scale);
%! assert (down.axis(3) < down.psi_boundary);
%! assert (down.currents, -up.currents, 1e-6 * max (abs (up.currents)));

%!test
%! ## The set-up kept for one machine is never used for another: a changed
%! ## limit changes the answer, and going back gives the first bits again.
%! [g, m, c] = small_machine ();
%! p = eqprofiles (2e5, "beta_p", 0.3);
%! first = eqfreeboundary (g, m, c, p);
%! tight = m; tight.coils(3).imin = -2e3; tight.coils(3).imax = 2e3;
%! other = eqfreeboundary (g, tight, c, p);
%! assert (all (abs (other.currents(3)) <= 2e3 + 1e-6));
%! assert (! isequal (other.psi, first.psi));
%! again = eqfreeboundary (g, m, c, p);
%! assert (isequal (again.psi, first.psi) && isequal (again.currents, first.currents));

%!test
%! ## A shape the coils cannot reach (limits of 50 A) converges and says so:
%! ## the warning eq:shapeNotMet with the status, shape_met false, every coil
%! ## at its limit.
%! [g, m, c] = small_machine ();
%! for k = 1:4
%!   m.coils(k).imin = -50; m.coils(k).imax = 50;
%! end
%! p = eqprofiles (2e5);
%! warning ("error", "eq:shapeNotMet", "local");
%! try
%!   eqfreeboundary (g, m, c, p, "min_domain_points", 1);
%!   error ("test:noWarning", "no eq:shapeNotMet");
%! catch err
%!   assert (err.identifier, "eq:shapeNotMet");
%!   assert (! isempty (strfind (err.message, "shape NOT met")));
%! end
%! warning ("off", "eq:shapeNotMet", "local");
%! res = eqfreeboundary (g, m, c, p, "min_domain_points", 1);
%! assert (res.converged && ! res.shape_met);
%! assert (res.coils_at_limit', 1:4);
%! assert (max (abs (res.isoflux_residual)) > 0.01 * abs (res.axis(3) - res.psi_boundary));

%!error <touches the grid box>
%! ## No limiter and a shape wider than the box.
%! g = eqgrid ([0.3 1.8], [-1.2 1.2], 33, 33);
%! m = eqmachine ({"PFU", 1.1, 1.4, 0.15, 0.15, 50, -2e4, 2e4; "PFL", 1.1, -1.4, 0.15, 0.15, 50, -2e4, 2e4;
%!                 "PFO", 2.0, 0, 0.15, 0.2, 50, -2e4, 2e4; "CS", 0.18, 0, 0.08, 1.6, 100, -2e4, 2e4});
%! c = struct ("isoflux", [0.5 0 1.6 0; 0.5 0 1.0 1.0]);
%! eqfreeboundary (g, m, c, eqprofiles (3e5, "beta_p", 0.4));

%!test
%! ## The same lost plasma with two outputs: no error, the last state and
%! ## the failure's identifier and message.
%! g = eqgrid ([0.3 1.8], [-1.2 1.2], 33, 33);
%! m = eqmachine ({"PFU", 1.1, 1.4, 0.15, 0.15, 50, -2e4, 2e4; "PFL", 1.1, -1.4, 0.15, 0.15, 50, -2e4, 2e4;
%!                 "PFO", 2.0, 0, 0.15, 0.2, 50, -2e4, 2e4; "CS", 0.18, 0, 0.08, 1.6, 100, -2e4, 2e4});
%! c = struct ("isoflux", [0.5 0 1.6 0; 0.5 0 1.0 1.0]);
%! [res, failure] = eqfreeboundary (g, m, c, eqprofiles (3e5, "beta_p", 0.4));
%! assert (failure.identifier, "eq:plasmaLost");
%! assert (! res.converged);
%! assert (size (res.psi), [33 33]);
%! assert (numel (res.history), res.iterations);
%! ## Two iterations cannot meet tol: eq:noConvergence and the state after them.
%! [g, m, c] = small_machine ();
%! [res, failure] = eqfreeboundary (g, m, c, eqprofiles (2e5), "max_iterations", 2);
%! assert (failure.identifier, "eq:noConvergence");
%! assert (res.iterations, 2);
%! assert (! res.converged && res.change > 1e-8);

%!test
%! ## Every refused input: its identifier, and a message naming the culprit
%! ## and the rule.
%! [g, m, c] = small_machine ();
%! p = eqprofiles (2e5, "beta_p", 0.3);
%! coils = {"PFU", 1.1, 1.4, 0.15, 0.15, 50, -2e4, 2e4; "CS", 0.18, 0, 0.08, 1.6, 100, -2e4, 2e4};
%! wall = m.limiter;
%! coil = @(col, v) eqmachine ([coils(1, 1:col-1), {v}, coils(1, col+1:end); coils(2, :)]);
%! with = @(s, f, v) setfield (s, f, v);
%! solve = @(varargin) eqfreeboundary (g, m, c, p, varargin{:});
%! cases = {
%!   @() eqgrid ([0.3 NaN], [-1.2 1.2], 33, 33),          "r_max must be finite"
%!   @() eqgrid ([0.3 1.8], [-Inf 1.2], 33, 33),          "z_min must be finite"
%!   @() eqgrid ([0.3 1.8], [-1.2 1.2], 33, 3),           "nz - 1 a power of two"
%!   @() eqgrid ([0.3 1.8], [-1.2 1.2], 4, 33),           "nr >= 5|5 <= nr|nr"
%!   @() eqgrid ([0.3 1.8], [-1.2 1.2], 32.5, 33),        "nr must be a whole number"
%!   @() eqgrid ([0.3 1.8], [-1.2 1.2], 33, 33.5),        "nz must be a whole number"
%!   @() coil (2, NaN),                                   "coil PFU: r"
%!   @() coil (3, Inf),                                   "coil PFU: z"
%!   @() coil (4, Inf),                                   "coil PFU: dr"
%!   @() coil (6, NaN),                                   "coil PFU: turns"
%!   @() coil (2, 0),                                     "coil PFU: .*r > 0"
%!   @() coil (2, -0.3),                                  "coil PFU: .*r > 0"
%!   @() coil (7, NaN),                                   "coil PFU: i_min"
%!   @() coil (7, 3e4),                                   "coil PFU: needs i_min <= i_max"
%!   @() eqmachine (coils, [0.45 -0.9; NaN -0.9; 1.6 0.9]), "limiter.*finite"
%!   @() eqmachine (coils, [0.45 -0.9; 1.6 0.9; 1.6 -0.9; 0.45 0.9]), "crosses itself"
%!   @() eqfreeboundary (g, eqmachine (coils, wall + 5), c, p), "limiter encloses no interior node"
%!   @() eqfreeboundary (g, m, with (c, "isoflux", [1.33 0 2.5 0]), p), "isoflux entry 1 .*outside the grid"
%!   @() eqfreeboundary (g, m, with (c, "isoflux", [0 1.33 0.45 0.95]), p), "isoflux entry 1 .*\\(z, r\\)"
%!   @() eqfreeboundary (g, m, with (c, "xpoints", [1 -1.5]), p), "xpoints entry 1 .*outside the grid"
%!   @() eqfreeboundary (g, m, with (c, "isoflux", [1.33 NaN 0.95 0.45]), p), "isoflux must be finite"
%!   @() eqfreeboundary (g, m, with (c, "psivals", [1 0 Inf]), p), "psivals must be finite"
%!   @() eqfreeboundary (g, m, with (c, "tikhonov", -1e-4), p), "tikhonov must be finite and >= 0"
%!   @() eqfreeboundary (g, m, with (c, "tikhonov", NaN), p), "tikhonov must be finite and >= 0"
%!   @() eqprofiles (2e5, "beta_p", -1),                  "beta_p must be finite and >= 0"
%!   @() eqprofiles (2e5, "p_axis", -1e3),                "p_axis must be finite and >= 0"
%!   @() eqprofiles (2e5, "p_axis", NaN),                 "p_axis must be finite and >= 0"
%!   @() eqprofiles (0),                                  "ip must be finite and non-zero"
%!   @() eqprofiles (Inf),                                "ip must be finite and non-zero"
%!   @() eqprofiles (NaN),                                "ip must be finite and non-zero"
%!   @() solve ("tol", 0),                                "tol .*\\(0, 1\\)"
%!   @() solve ("tol", 1e300),                            "tol .*\\(0, 1\\)"
%!   @() solve ("tol", NaN),                              "tol .*\\(0, 1\\)"
%!   @() solve ("relax", NaN),                            "relax must lie in"
%!   @() solve ("max_iterations", 0),                     "max_iterations must be from 1"
%!   @() solve ("max_iterations", 2.5),                   "max_iterations must be a whole number"
%!   @() solve ("initial_shape", [1 0 NaN 1]),            "initial_shape"
%! };
%! for k = 1:rows (cases)
%!   try
%!     cases{k, 1} ();
%!     error ("test:noError", "case %d (%s) raised no error", k, cases{k, 2});
%!   catch err
%!     if (! strcmp (err.identifier, "eq:input") || isempty (regexp (err.message, cases{k, 2}, "once")))
%!       error ("case %d: expected eq:input matching '%s', got %s: %s", k, cases{k, 2}, ...
%!              err.identifier, err.message);
%!     end
%!   end
%! end

%!test
%! ## The gateway in both hosts: the same bits for the filaments' Green's
%! ## functions, the same refusal for a fractional grid size.
%! r = [0.4 0.9; 1.6 1.2]; z = [-0.5 0.2; 0.8 0.1];
%! out = assert_hosts_agree ("eqcore", 3, "filament", r, z, 1.2 + 0 * r, 0.1 + 0 * r);
%! assert (size (out{1}), [2 2]);
%! [~, id] = assert_hosts_agree ("eqcore", 1, "grid", [0.3 1.8], [-1.2 1.2], 32.5, 33);
%! assert (id, "eq:input");
