function res = eqfreeboundary(g, machine, constraints, profiles, varargin)
% EQFREEBOUNDARY  A free-boundary equilibrium by Picard iteration over the toolbox's kernels.
%
%   res = eqfreeboundary(g, machine, constraints, profiles)
%   res = eqfreeboundary(..., 'tol', 1e-8, 'relax', 0.8, 'max_iterations', 200,
%                        'order', 2, 'initial_shape', [r0 z0 a kappa], 'verbose', false,
%                        'anderson', 2)
%
%   g from EQGRID, machine from EQMACHINE, constraints as EQCOILFIT takes
%   them, profiles from EQPROFILES. From a parabolic current in the ellipse
%   initial_shape (by default the one the isoflux points span), each
%   iteration:
%     1. psi_p = the plasma's own flux of J (EQPLASMAFLUX: two FLUXSOLVE
%        calls, EDGEGRAD and the boundary Green's matrix);
%     2. the coil currents I fitted to the constraints with psi_p (EQCOILFIT);
%     3. psi_new = psi_p + sum_k I_k G_k (the coils' Green's functions);
%     4. change = max|psi_new - psi| / |psi_axis - psi_boundary|; stop when
%        it is below tol;
%     5. psi = psi + relax * (psi_new - psi), corrected by Anderson mixing
%        over the last 'anderson' iterations (0: none; a mixed step that
%        loses the plasma is replaced by the plain one); its domain
%        (EQDOMAIN); J from the profiles over it (EQCURRENT).
%   A negative plasma current makes the axis a minimum of the map.
%   An error fluxkernels:plasmaLost says the plasma was lost (no axis, no
%   domain, or the domain touches the grid box); fluxkernels:noConvergence
%   that max_iterations passed.
%
%   res has psi (the map, Wb/rad), psi_plasma, J, currents (A per turn),
%   axis [R Z psi], xpoints, psi_boundary, limited, mask, mask_int8,
%   boundary (points [R Z] of the boundary level), profiles (EQCURRENT's
%   state), history (a struct array, one element per iteration),
%   iterations and change.
%
%   See also eqgrid, eqmachine, eqcoilfit, eqprofiles, eqdomain.
opt = struct('tol', 1e-8, 'relax', 0.8, 'max_iterations', 200, 'order', 2, ...
             'initial_shape', [], 'verbose', false, 'anderson', 2);
for k = 1:2:numel(varargin)
  if ~isfield(opt, varargin{k})
    error('fluxkernels:eqfreeboundary', 'eqfreeboundary: unknown option %s', varargin{k});
  end
  opt.(varargin{k}) = varargin{k + 1};
end
if ~(opt.relax > 0 && opt.relax <= 1 && opt.tol > 0 && opt.max_iterations >= 1 && opt.anderson >= 0)
  error('fluxkernels:eqfreeboundary', 'eqfreeboundary: needs 0 < relax <= 1, tol > 0, max_iterations >= 1 and anderson >= 0');
end
nz = numel(g.z); nr = numel(g.r);
coil_grid = eqmachinegreens(machine, g.R(:), g.Z(:));
fit = eqcoilfit(g, machine, constraints);

% --- Initial current: parabolic in an ellipse ------------------------------
if isempty(opt.initial_shape)
  pts = [reshape(fit_points(constraints), [], 2)];
  lo = min(pts, [], 1); hi = max(pts, [], 1);
  r0 = (lo(1) + hi(1)) / 2; z0 = (lo(2) + hi(2)) / 2;
  a = 0.6 * max((hi(1) - lo(1)) / 2, 2 * g.dr);
  kappa = max((hi(2) - lo(2)) / 2, 2 * g.dz) * 0.6 / a;
else
  r0 = opt.initial_shape(1); z0 = opt.initial_shape(2);
  a = opt.initial_shape(3); kappa = opt.initial_shape(4);
end
rho2 = ((g.R(2:nz-1, 2:nr-1) - r0) / a).^2 + ((g.Z(2:nz-1, 2:nr-1) - z0) / (a * kappa)).^2;
J = max(1 - rho2, 0);
J = J * (profiles.ip / (sum(J(:)) * g.dr * g.dz));

psi = []; d = []; change = Inf; state = []; past = {};
history = struct('iteration', {}, 'change', {}, 'currents', {}, 'coil_fit_converged', {}, ...
                 'psi_axis', {}, 'psi_boundary', {}, 'r_axis', {}, 'z_axis', {}, ...
                 'domain_points', {});
converged = false;
for it = 1:opt.max_iterations
  [psi_p, ~] = eqplasmaflux(g, J, opt.order);
  [currents, fit_ok] = eqcoilfit(fit, psi_p);
  psi_new = psi_p + reshape(coil_grid * currents, nz, nr);
  h = struct('iteration', it, 'change', Inf, 'currents', currents, ...
             'coil_fit_converged', logical(fit_ok), 'psi_axis', NaN, 'psi_boundary', NaN, ...
             'r_axis', NaN, 'z_axis', NaN, 'domain_points', 0);
  if ~isempty(d)
    change = max(abs(psi_new(:) - psi(:))) / abs(d.axis(3) - d.psi_boundary);
    h.change = change; h.psi_axis = d.axis(3); h.psi_boundary = d.psi_boundary;
    h.r_axis = d.axis(1); h.z_axis = d.axis(2); h.domain_points = nnz(d.mask);
    if opt.verbose
      fprintf('%4d %12.3e %14.9f %14.9f %9.5f %7d\n', it, change, d.axis(3), ...
              d.psi_boundary, d.axis(1), nnz(d.mask));
    end
  end
  history(end+1) = h;
  if change < opt.tol
    converged = true;
    break;
  end
  sense = sign(profiles.ip);
  if isempty(psi)
    psi = psi_new;
    d = domain_of(g, psi, machine.limiter, sense, it);
  else
    f = psi_new - psi;
    try
      step = mixed(psi, f, past, opt.relax);
      d = domain_of(g, step, machine.limiter, sense, it);
    catch err
      if isempty(past) || ~strcmp(err.identifier, 'fluxkernels:plasmaLost')
        rethrow(err);
      end
      % The mixed step lost the plasma: take the plain one and start the
      % mixing afresh.
      past = {};
      step = psi + opt.relax * f;
      d = domain_of(g, step, machine.limiter, sense, it);
    end
    if opt.anderson > 0
      past{end+1} = {psi, f};
      past = past(max(1, end - opt.anderson + 1):end);
    end
    psi = step;
  end
  [J, state] = eqcurrent(profiles, g, psi, d);
end
if ~converged
  error('fluxkernels:noConvergence', 'no convergence in %d iterations: last relative change %.3e (tolerance %g)', ...
        opt.max_iterations, change, opt.tol);
end
d = eqdomain(g, psi_new, machine.limiter, sign(profiles.ip));
[~, state] = eqcurrent(profiles, g, psi_new, d);
res = struct('psi', psi_new, 'psi_plasma', psi_p, 'J', J, 'currents', currents, ...
             'axis', d.axis, 'xpoints', d.xpoints, 'psi_boundary', d.psi_boundary, ...
             'limited', d.limited, 'mask', d.mask, 'mask_int8', d.mask_int8, ...
             'boundary', eqcontour(g, psi_new, d), 'profiles', state, ...
             'history', history, 'iterations', numel(history), 'change', change);
end

function pts = fit_points(c)
pts = zeros(0, 2);
if isfield(c, 'isoflux') && ~isempty(c.isoflux)
  pts = [c.isoflux(:, 1:2); c.isoflux(:, 3:4)];
end
if isfield(c, 'xpoints') && ~isempty(c.xpoints)
  pts = [pts; c.xpoints];
end
end


function d = domain_of(g, psi, limiter, sense, it)
d = eqdomain(g, psi, limiter, sense);
m = d.mask;
if any(m(1, :)) || any(m(end, :)) || any(m(:, 1)) || any(m(:, end))
  error('fluxkernels:plasmaLost', ['the plasma domain touches the grid box (after %d ' ...
        'iterations): the plasma is lost or the grid is too small'], it);
end
end

function step = mixed(x, f, past, relax)
% The next iterate after x, whose residual is f, by Anderson mixing over
% the past {x, f} pairs: with dX, dF their differences from x and f (the
% newest first), gamma minimises |f - dF gamma| and the step is
% x + relax f - (dX + relax dF) gamma. dF = Q R by modified Gram-Schmidt,
% the same column operations turning dX + relax dF into W = (dX + relax dF)/R,
% so that the correction is W Q' f; a difference nearly dependent on the
% newer ones is left out.
step = x + relax * f;
Q = {}; W = {};
for k = numel(past):-1:1
  v = f - past{k}{2};
  w = (x - past{k}{1}) + relax * v;
  len = sqrt(sum(v(:) .* v(:)));
  for j = 1:numel(Q)
    r = sum(Q{j}(:) .* v(:));
    v = v - r * Q{j};
    w = w - r * W{j};
  end
  nv = sqrt(sum(v(:) .* v(:)));
  if nv > 1e-8 * len
    Q{end+1} = v / nv;
    W{end+1} = w / nv;
  end
end
for j = 1:numel(Q)
  step = step - sum(Q{j}(:) .* f(:)) * W{j};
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
%! assert (res.change < 1e-8);
%! assert (sum (res.J(:)) * g.dr * g.dz, 2e5, 1e-6);
%! assert (res.profiles.beta_p, 0.3, 1e-9);
%! assert (all (abs (res.currents) <= 2e4 + 1e-6));
%! assert (numel (res.history), res.iterations);
%! ## Plain under-relaxation reaches the same map, in more iterations.
%! plain = eqfreeboundary (g, m, c, eqprofiles (2e5, "beta_p", 0.3), "anderson", 0);
%! assert (res.iterations < plain.iterations);
%! assert (max (abs (res.psi(:) - plain.psi(:))) <= 1e-7 * max (abs (plain.psi(:))));

%!error <unknown option> eqfreeboundary ([], [], [], [], "tolerance", 1)
%!error <and anderson> eqfreeboundary ([], [], [], [], "anderson", -1)
