function [res, failure] = eqfreeboundary(g, machine, constraints, profiles, varargin)
% EQFREEBOUNDARY  A free-boundary equilibrium by Picard iteration in the equilibrium core.
%
%   res = eqfreeboundary(g, machine, constraints, profiles)
%   res = eqfreeboundary(..., 'tol', 1e-8, 'relax', 0.8, 'max_iterations', 200,
%                        'order', 2, 'initial_shape', [r0 z0 a kappa], 'verbose', false,
%                        'anderson', 2, 'shape_tolerance', 0.1, 'xpoint_tolerance', 2,
%                        'min_domain_points', 9, 'warm', previous)
%   [res, failure] = eqfreeboundary(...)
%
%   g from EQGRID, machine from EQMACHINE, constraints as EQCOILFIT takes
%   them, profiles from EQPROFILES. The equilibrium core (the eqcore
%   gateway) solves it: from a parabolic current inside the limiter (in the
%   ellipse initial_shape, by default the one the constraint points span)
%   or from the current density of 'warm' (a previous result on the same
%   grid), each iteration:
%     1. psi_p = the plasma's own flux of J (von Hagenow, EQPLASMAFLUX);
%     2. the coil currents fitted to the constraints with psi_p (EQCOILFIT);
%     3. psi_new = psi_p + the coils' flux;
%     4. change = max|psi_new - psi| / |psi_axis - psi_boundary|; stop when
%        it is below tol (in (0, 1));
%     5. psi = psi + relax * (psi_new - psi) (relax in (0, 1]), corrected by
%        Anderson mixing over the last 'anderson' iterations (0 to 8; 0:
%        none); its domain (EQDOMAIN); J from the profiles (EQCURRENT).
%   A negative plasma current makes the axis a minimum of the map. 'order'
%   4 corrects every solve to fourth order. max_iterations is a whole number
%   from 1.
%
%   Set-up (the coils' Green's functions on the grid, the boundary matrix,
%   the coil fit) is kept by the gateway for the exact inputs g, machine
%   and constraints: solving again on the same machine skips it, whatever
%   the profiles and options.
%
%   Errors: eq:input names a refused argument and its rule; eq:singularFit
%   a coil fit without a unique solution. A lost plasma (no axis inside the
%   limiter, the domain touching the grid box, or a domain below
%   min_domain_points nodes) is eq:plasmaLost, and max_iterations passing
%   eq:noConvergence: with one output these are raised as errors; with two,
%   res is the last state and failure a struct with the fields identifier
%   and message (failure is [] when the iteration met tol).
%
%   res has psi (the map, Wb/rad), psi_plasma, J, currents (A per turn),
%   circuit_currents, axis [R Z psi], xpoints, psi_boundary, limited, mask,
%   mask_int8, boundary (points [R Z] of the boundary level), profiles
%   (EQCURRENT's state), history (a struct array, one element per
%   iteration), iterations, change, converged, coil_fit_converged, and what
%   the shape met: isoflux_residual (Wb/rad, psi(p1) - psi(p2) per pair),
%   xpoint_field (T, |Bp| at each X-point target), xpoint_distance (m, to
%   the nearest X-point found), psival_residual (Wb/rad), coils_at_limit
%   (coil indices), shape_met (the residuals within shape_tolerance of
%   |psi_axis - psi_boundary|, the X-points within xpoint_tolerance grid
%   steps) and status (what was met, in words). A solve that meets tol but
%   not its shape issues the warning eq:shapeNotMet with the status.
%
%   See also eqgrid, eqmachine, eqcoilfit, eqprofiles, eqdomain.
% Only the options given go to the core, whose defaults are the ones above.
names = {'tol', 'relax', 'max_iterations', 'order', 'initial_shape', 'anderson', ...
         'shape_tolerance', 'xpoint_tolerance', 'min_domain_points'};
if mod(numel(varargin), 2) ~= 0
  error('eq:input', 'eqfreeboundary: options come as NAME, VALUE pairs');
end
opt = struct();
verbose = false;
warm = [];
for k = 1:2:numel(varargin)
  name = varargin{k};
  if ~ischar(name) || ~any(strcmp(name, [names, {'verbose', 'warm'}]))
    error('eq:input', 'eqfreeboundary: unknown option %s', num2str(name));
  end
  if strcmp(name, 'verbose')
    verbose = varargin{k + 1};
  elseif strcmp(name, 'warm')
    warm = varargin{k + 1};
  else
    opt.(name) = varargin{k + 1};
  end
end
if isstruct(warm)
  if ~isfield(warm, 'J')
    error('eq:input', 'eqfreeboundary: warm must be a previous result (with its field J) or a current density');
  end
  warm = warm.J;
end
[res, failure] = eqcore('freeboundary', g, machine, constraints, profiles, opt, warm);
if verbose
  for h = res.history(isfinite([res.history.psi_axis]))
    fprintf('%4d %12.3e %14.9f %14.9f %9.5f %7d\n', h.iteration, h.change, h.psi_axis, ...
            h.psi_boundary, h.r_axis, h.domain_points);
  end
end
if ~isempty(failure)
  if nargout < 2
    error(failure.identifier, '%s', failure.message);
  end
  return;
end
if ~res.shape_met
  warning('eq:shapeNotMet', 'eqfreeboundary: %s', res.status);
end
end

%!test
%! ## A limited plasma on a coarse grid: the record meets its current and
%! ## beta, the coils their limits, and the iteration its tolerance.
%! g = eqgrid ([0.3 1.8], [-1.2 1.2], 33, 33);
%! m = eqmachine ({"PFU", 1.1, 1.4, 0.15, 0.15, 50, -2e4, 2e4; "PFL", 1.1, -1.4, 0.15, 0.15, 50, -2e4, 2e4;
%!                 "PFO", 2.0, 0, 0.15, 0.2, 50, -2e4, 2e4; "CS", 0.18, 0, 0.08, 1.6, 100, -2e4, 2e4}, ...
%!                [0.45 -0.9; 1.6 -0.9; 1.6 0.9; 0.45 0.9]);
%! c = struct ("isoflux", [1.33 0 0.95 0.45; 1.33 0 0.95 -0.45; 1.33 0 0.62 0]);
%! res = eqfreeboundary (g, m, c, eqprofiles (2e5, "beta_p", 0.3));
%! assert (res.converged && res.change < 1e-8);
%! assert (sum (res.J(:)) * g.dr * g.dz, 2e5, 1e-6);
%! assert (res.profiles.beta_p, 0.3, 1e-9);
%! assert (all (abs (res.currents) <= 2e4 + 1e-6));
%! assert (numel (res.history), res.iterations);
%! ## Plain under-relaxation reaches the same map, in more iterations.
%! plain = eqfreeboundary (g, m, c, eqprofiles (2e5, "beta_p", 0.3), "anderson", 0);
%! assert (res.iterations < plain.iterations);
%! assert (max (abs (res.psi(:) - plain.psi(:))) <= 1e-7 * max (abs (plain.psi(:))));
%! ## A warm start from the result needs few iterations to the same map.
%! again = eqfreeboundary (g, m, c, eqprofiles (2e5, "beta_p", 0.3), "warm", res);
%! assert (again.iterations < res.iterations);
%! assert (max (abs (again.psi(:) - res.psi(:))) <= 1e-7 * max (abs (res.psi(:))));

%!error <unknown option> eqfreeboundary ([], [], [], [], "tolerance", 1)
