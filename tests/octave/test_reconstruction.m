## Reconstruction from magnetic measurements in Octave (eqdiagnostics,
## eqsynthetic and eqreconstruct over the equilibrium core): a solved
## equilibrium's own readings give it back in both basis sets, the slice
## example's loop runs warm from slice to slice, and bad data is left out or
## refused with its culprit. That Octave gives Python's bits is
## tests/python/test_reconstruction.py's to check.

%!function [g, m, d, res, p] = problem ()
%!  ## A limited plasma in a solenoid and three coils, read by 12 flux loops,
%!  ## 12 probes, the Rogowski coil and the 4 coil currents.
%!  g = eqgrid ([0.3 1.8], [-1.2 1.2], 33, 33);
%!  m = eqmachine ({"CS", 0.18, 0, 0.08, 1.6, 100, -2e4, 2e4; "PFU", 1.1, 1.4, 0.15, 0.15, 50, -2e4, 2e4;
%!                  "PFL", 1.1, -1.4, 0.15, 0.15, 50, -2e4, 2e4; "PFO", 2.0, 0, 0.15, 0.2, 50, -2e4, 2e4},
%!                 [0.45 -1; 1.6 -1; 1.6 1; 0.45 1]);
%!  c = struct ("isoflux", [1.33 0 0.67 0; 1.33 0 1.0 0.45; 1.33 0 1.0 -0.45]);
%!  p = eqprofiles (2e5, "beta_p", 0.5, "ff_shape", [1 0.5], "fvac", 1);
%!  res = eqfreeboundary (g, m, c, p, "tol", 1e-10);
%!  d = eqsynthetic (g, m, res, [eqdiagnostics("ring", m, 1.03, 0, 0.7, 1.15, 12), eqdiagnostics("rogowski")]);
%!endfunction

%!test
%! ## Noise-free readings: the equilibrium back in either basis set, its
%! ## physics record the one eqphysics gives of the fitted equilibrium.
%! [g, m, d, res, p] = problem ();
%! truth = eqphysics (g, m, p, res, "coil_forces", false);
%! for basis = {"pairbasis", "tribasis"}
%!   rec = eqreconstruct (g, m, d, "basis", basis{1}, "fvac", 1);
%!   assert (rec.converged && rec.n_used == 29 && rec.n_unknowns == 8, rec.status);
%!   assert (rec.ip, 2e5, 2e5 * 1e-6);
%!   assert (rec.beta_p, 0.5, 0.5 * 1e-5);
%!   assert (rec.physics.li3, truth.li3, truth.li3 * 1e-5);
%!   assert (rec.physics.q95, truth.q95, truth.q95 * 1e-5);
%!   assert (max (abs (rec.equilibrium.psi(:) - res.psi(:))) < 1e-5 * max (abs (res.psi(:))));
%!   assert (rec.li_sigma > 0 && rec.beta_p_sigma > 0);
%!   again = eqphysics (g, m, rec.profiles, rec.equilibrium, "coil_forces", false);
%!   assert (again.li3, rec.physics.li3);
%! end

%!test
%! ## A missing reading is left out with a note naming it; without fvac there
%! ## is no physics record.
%! [g, m, d, res] = problem ();
%! v = [d.value];
%! v(3) = NaN;
%! rec = eqreconstruct (g, m, d, "values", v);
%! assert (rec.converged && rec.n_used == 28 && ! rec.used(3) && isnan (rec.residual(3)));
%! assert (numel (rec.notes) == 1 && ! isempty (strfind (rec.notes{1}, "FL03")));
%! assert (isempty (rec.physics) && isnan (rec.li_sigma));

%!test
%! ## The slice example: 20 slices, each warm from the one before.
%! here = fileparts (which ("test_reconstruction"));
%! addpath (fullfile (here, "..", "..", "examples"));
%! said = evalc ("out = discharge (20);");
%! assert (! isempty (strfind (said, "20 converged")));
%! assert (all (out.converged) && mean (out.iterations(2:end)) < out.iterations(1));
%! assert (all (abs (out.ip - out.ip_true) <= 4 * out.ip_sigma));
%! assert (mean (abs (out.li - out.li_true) <= 2 * out.li_sigma) >= 0.9);

%!test
%! ## A fit stopped early keeps its last iterate and warns with its status.
%! [g, m, d] = problem ();
%! lastwarn ("");
%! said = evalc ("rec = eqreconstruct (g, m, d, 'max_iterations', 2);");
%! assert (! rec.converged && rec.iterations == 2 && ! isempty (strfind (rec.status, "NOT converged")));
%! assert (! isempty (strfind (said, "2 iterations")));
%! [~, id] = lastwarn ();
%! assert (id, "eq:reconstructionNotConverged");

%!test
%! ## Refusals, with the culprit and its rule.
%! [g, m, d] = problem ();
%! bad = d;
%! bad(end).coil = "PF9";
%! bad(end).kind = "coil_current";
%! cases = {
%!   @() eqreconstruct (g, m, d, "sigmas", zeros(1, numel (d))), "sigma = 0"
%!   @() eqreconstruct (g, m, d, "values", [d(1:5).value, nan(1, numel (d) - 5)]), "5 usable measurements"
%!   @() eqreconstruct (g, m, d, "basis", "tribasis", "n_p", 2), "n_p = 1 and n_ff 1 or 2"
%!   @() eqreconstruct (g, m, d, "basis", "legendre"), "basis must be 'pairbasis' or 'tribasis'"
%!   @() eqreconstruct (g, m, d, "fvac", 0), "fvac .* must be finite and non-zero"
%!   @() eqreconstruct (g, m, d, "values", [1 2 3]), "one number per diagnostic"
%!   @() eqreconstruct (g, m, bad), "coil current 'PF9' names no coil"
%!   @() eqreconstruct (g, m, d, "speed", 1), "unknown option speed"
%!   @() eqsynthetic (g, m, struct ("J", 1, "currents", 1), d), "J must be 31-by-31"
%! };
%! for k = 1:rows (cases)
%!   try
%!     cases{k, 1} ();
%!     error ("no refusal for case %d", k);
%!   catch err
%!     assert (err.identifier, "eq:input");
%!     assert (! isempty (regexp (err.message, cases{k, 2}, "once")), err.message);
%!   end
%! end
