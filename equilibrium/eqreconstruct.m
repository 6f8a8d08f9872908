function rec = eqreconstruct(g, machine, d, varargin)
% EQRECONSTRUCT  An equilibrium reconstructed from magnetic measurements in the equilibrium core.
%
%   rec = eqreconstruct(g, machine, d)
%   rec = eqreconstruct(..., 'values', v, 'sigmas', s, 'warm', previous,
%                       'basis', 'pairbasis', 'n_p', 1, 'n_ff', 2, 'fvac', F0,
%                       'tikhonov', 0, 'current_limits', true,
%                       'falling_pressure', false, 'vertical_shift', true,
%                       'tol', 1e-7, 'relax', 1, 'anderson', 2,
%                       'max_iterations', 100,
%                       'min_domain_points', 9, 'initial_shape', [r0 z0 a kappa])
%
%   g from EQGRID, machine from EQMACHINE, d diagnostics from EQDIAGNOSTICS
%   with their readings: v (one per diagnostic, NaN: missing, left out) and
%   s (each > 0) default to [d.value] and [d.sigma]. The core (the same
%   algorithm and bits as Python's fluxkernels.equilibrium.Reconstructor)
%   fits the p' and FF' coefficients, the circuit currents and a rigid
%   vertical shift of the last current to the readings by weighted least
%   squares (qpgeneral when a current limit or a falling pressure binds),
%   iterated with the plasma domain (relaxed by relax, mixed over the
%   last 'anderson' iterations) until the map's relative change is
%   below tol, from a parabolic current of the Rogowski coil's reading or
%   from 'warm': a previous rec (or an EQFREEBOUNDARY result) on the same
%   grid, as a sequence of time slices is reconstructed.
%
%   basis 'pairbasis' fits n_p and n_ff (1 to 3 each) of the functions X,
%   X(X - D), (2X - D)X(X - D) to p' and FF' (X = psi - psi_boundary, D =
%   psi_axis - psi_boundary); 'tribasis' its p' function X (n_p = 1) and
%   the first n_ff (1 or 2) of its FF' functions X, X(X - D). Every one
%   carries the factor X: p' and FF' vanish on the boundary unconstrained.
%   F0 is R B_phi of the vacuum field (T m, with its sign), which magnetics
%   do not measure; given, rec.physics is the equilibrium's EQPHYSICS record
%   (q95, li3, shape; no coil forces) and rec.li_sigma li3's uncertainty.
%
%   Set-up (each diagnostic's response to every grid node and coil) is kept
%   by the gateway for the exact g, machine, diagnostics and options: a
%   sequence of readings on one set of diagnostics pays for it once.
%
%   rec has equilibrium (EQFREEBOUNDARY's fields: psi, J, currents, axis,
%   boundary, mask, ...), names, measured, fitted, sigma, residual
%   ((fitted - measured)/sigma, NaN where left out), used, chi2, n_used,
%   n_unknowns, coefficients and coefficient_sigma (map form), normalised
%   and normalised_sigma (p' = sum c_k f_k(x), f_k = x - 1, x(x - 1),
%   (2x - 1)x(x - 1) of the normalised flux x), circuit_currents,
%   circuit_sigma, vertical_shift, covariance (of the unknowns), ip,
%   ip_sigma, beta_p, beta_p_sigma, profiles (what EQPHYSICS takes with
%   rec.equilibrium), physics ([] without F0), li_sigma, iterations, change,
%   converged, fit_met, status (what was met, in words) and notes
%   (readings left out). A fit that does not converge keeps its last
%   iterate and warns (eq:reconstructionNotConverged) with its status.
%
%   Errors: eq:input names a refused argument and its rule (sigma <= 0,
%   fewer usable readings than unknowns, a cold start without a Rogowski
%   reading).
%
%   See also eqdiagnostics, eqsynthetic, eqphysics, eqfreeboundary.
names = {'basis', 'n_p', 'n_ff', 'fvac', 'tikhonov', 'current_limits', 'falling_pressure', ...
         'vertical_shift', 'tol', 'relax', 'anderson', 'max_iterations', 'min_domain_points', ...
         'initial_shape'};
if mod(numel(varargin), 2) ~= 0
  error('eq:input', 'eqreconstruct: options come as NAME, VALUE pairs');
end
opt = struct();
v = [d.value];
s = [d.sigma];
warm_psi = [];
warm_J = [];
for k = 1:2:numel(varargin)
  name = varargin{k};
  value = varargin{k + 1};
  if ~ischar(name) || ~any(strcmp(name, [names, {'values', 'sigmas', 'warm'}]))
    error('eq:input', 'eqreconstruct: unknown option %s', num2str(name));
  end
  switch name
    case 'values'
      v = value;
    case 'sigmas'
      s = value;
    case 'warm'
      if isstruct(value) && isfield(value, 'equilibrium')
        value = value.equilibrium;
      end
      if ~isempty(value)
        if ~isstruct(value) || ~isfield(value, 'psi') || ~isfield(value, 'J')
          error('eq:input', 'eqreconstruct: warm must be a previous reconstruction or equilibrium (with psi and J)');
        end
        warm_psi = value.psi;
        warm_J = value.J;
      end
    otherwise
      opt.(name) = value;
  end
end
rec = eqcore('reconstruct', g, machine, d, opt, v, s, warm_psi, warm_J);
if ~rec.converged
  warning('eq:reconstructionNotConverged', 'eqreconstruct: %s', rec.status);
end
end

%!test
%! ## An equilibrium's own readings give it back, and a warm start from
%! ## that fit needs a single iteration.
%! g = eqgrid ([0.3 1.8], [-1.2 1.2], 33, 33);
%! m = eqmachine ({"CS", 0.18, 0, 0.08, 1.6, 100, -2e4, 2e4; "PFU", 1.1, 1.4, 0.15, 0.15, 50, -2e4, 2e4;
%!                 "PFL", 1.1, -1.4, 0.15, 0.15, 50, -2e4, 2e4; "PFO", 2.0, 0, 0.15, 0.2, 50, -2e4, 2e4},
%!                [0.45 -1; 1.6 -1; 1.6 1; 0.45 1]);
%! c = struct ("isoflux", [1.33 0 0.67 0; 1.33 0 1.0 0.45; 1.33 0 1.0 -0.45]);
%! res = eqfreeboundary (g, m, c, eqprofiles (2e5, "p_axis", 5e3));
%! d = eqsynthetic (g, m, res, [eqdiagnostics("ring", m, 1.03, 0, 0.7, 1.15, 12), eqdiagnostics("rogowski")]);
%! rec = eqreconstruct (g, m, d, "n_ff", 1);
%! assert (rec.converged && rec.n_used == 29 && rec.n_unknowns == 7);
%! assert (rec.ip, 2e5, 2e5 * 1e-6);
%! assert (rec.chi2 < 1e-6);
%! again = eqreconstruct (g, m, d, "n_ff", 1, "warm", rec);
%! assert (again.iterations, 1);
