% FREE_BOUNDARY  A free-boundary equilibrium of a generic diverted machine (major radius about 1 m, eight coils).
%
%   addpath SRC/examples; free_boundary  (Octave or MATLAB, in the folder to write into)
%   source SRC/examples/free_boundary.m  (Octave, the same; SRC the source folder)
%
% The machine is the table below: a central solenoid and seven poloidal-field
% coils, each a rectangle of filaments with turns and current limits, and a
% limiter outline. The shape is asked for by isoflux pairs (each boundary
% point on the flux surface of the X-point) and a lower X-point; the profiles
% are pairbasis functions scaled to the plasma current and a poloidal beta.
% EQFREEBOUNDARY solves it by Picard iteration (fluxsolve, edgegrad and a
% boundary Green's matrix for the plasma's own flux; critpoints, regionmask
% and a flood fill for the domain; pairbasis for the current; qpgeneral for
% the coil currents), prints a line per iteration and a summary (the same as
% examples/free_boundary.py), and draws the equilibrium, with the q profile
% from EQPHYSICS beside it, into free_boundary_octave.png.
%
% The modules are taken from the path when they are there, else from the
% build folder beside this file ($FLUXKERNELS_BUILD/octave when set). The
% picture goes to $FLUXKERNELS_OUTDIR when set, else to the current folder;
% as in examples/equilibrium.m, never into this file's own folder (where
% run() moves) and without gnuplot's warning.
% With $FLUXKERNELS_EQ_DUMP set, the equilibrium is also written there with
% 17 digits, solved to the tolerance $FLUXKERNELS_EQ_TOL (default 1e-8).

here = fileparts(mfilename('fullpath'));
if exist('eqfreeboundary', 'file') ~= 2 || exist('fluxsolve', 'file') ~= 3
  folder = fullfile(here, '..', 'build', 'octave');
  if ~isempty(getenv('FLUXKERNELS_BUILD'))
    folder = fullfile(getenv('FLUXKERNELS_BUILD'), 'octave');
  end
  if ~exist(fullfile(folder, 'eqfreeboundary.m'), 'file')
    error('fluxkernels:example', ['free_boundary: no fluxkernels modules on the path or in %s; ' ...
          'build them (bash scripts/setup.sh)'], folder);
  end
  addpath(folder);
end
out_dir = getenv('FLUXKERNELS_OUTDIR');
if isempty(out_dir)
  out_dir = pwd;
  if strcmp(out_dir, here)
    error('fluxkernels:example', ['free_boundary: the current folder is the example''s own (run() moves ' ...
          'there); call it from the folder to write into (addpath %s; free_boundary) ' ...
          'or set FLUXKERNELS_OUTDIR'], here);
  end
end
if ~exist(out_dir, 'dir')
  mkdir(out_dir);
end
tol = 1e-8;
if ~isempty(getenv('FLUXKERNELS_EQ_TOL'))
  tol = str2double(getenv('FLUXKERNELS_EQ_TOL'));
end

%        name     R (m)  Z (m)  dR (m) dZ (m) turns  I min (A)  I max (A)
coils = {'CS',    0.18,  0.00,  0.08,  1.60,  100,   -20e3,     20e3;
         'PF1U',  0.50,  1.35,  0.15,  0.15,   50,   -20e3,     20e3;
         'PF1L',  0.50, -1.35,  0.15,  0.15,   50,   -20e3,     20e3;
         'PF2U',  1.10,  1.40,  0.15,  0.15,   50,   -20e3,     20e3;
         'PF2L',  1.10, -1.40,  0.15,  0.15,   50,   -20e3,     20e3;
         'PF3U',  1.95,  0.90,  0.15,  0.20,   50,   -20e3,     20e3;
         'PF3L',  1.95, -0.90,  0.15,  0.20,   50,   -20e3,     20e3;
         'PF4',   2.00,  0.00,  0.15,  0.20,   50,   -20e3,     20e3};
% Limiter outline (R, Z), m: the first wall and a lower divertor.
limiter = [0.45 0.0; 0.45 0.85; 0.70 1.05; 1.25 1.00; 1.62 0.55; ...
           1.62 -0.55; 1.30 -0.95; 1.05 -1.08; 0.70 -1.08; 0.45 -0.85];
% Plasma: major radius, minor radius, elongation, triangularity; current, beta_p;
% R B_phi of the vacuum field (T m: 1 T at R0), for q.
R0 = 1.0; A = 0.33; kappa = 1.6; delta = 0.3;
Ip = 300e3; beta_p = 0.4; fvac = 1.0;

g = eqgrid([0.3 1.8], [-1.2 1.2], 65, 65);
machine = eqmachine(coils, limiter);
% Isoflux pairs: each boundary point with the lower X-point.
xpoint = [R0 - 1.1 * delta * A, -1.15 * kappa * A];
theta = [0 45 90 135 180 225 315]' * pi / 180;
boundary = [R0 + A * cos(theta + delta * sin(theta)), kappa * A * sin(theta)];
constraints = struct('isoflux', [repmat(xpoint, numel(theta), 1), boundary], ...
                     'xpoints', xpoint);
profiles = eqprofiles(Ip, 'beta_p', beta_p, 'p_shape', 1, 'ff_shape', [1 0.5]);

fprintf('fluxkernels free-boundary example: %d-by-%d (z, r) grid, %d coils, Ip = %g kA, beta_p = %g\n', ...
        numel(g.z), numel(g.r), size(coils, 1), Ip / 1e3, beta_p);
fprintf('%4s %12s %14s %14s %9s %7s\n', 'iter', 'change', 'psi axis', 'psi boundary', 'R axis', 'nodes');
% This machine converges without relaxation (relax 1); the default is 0.8.
res = eqfreeboundary(g, machine, constraints, profiles, 'relax', 1, 'tol', tol, 'verbose', true);
ph = eqphysics(g, machine, profiles, res, 'fvac', fvac);

% --- Picture -------------------------------------------------------------------
png = fullfile(out_dir, 'free_boundary_octave.png');
% gnuplot's warning that it is discouraged, quiet for this picture alone.
quiet = warning('off', 'Octave:gnuplot-graphics');
fig = figure('visible', 'off', 'position', [0 0 1080 720]);
subplot(1, 2, 1);
hold on;
contour(g.R, g.Z, res.psi, linspace(min(res.psi(:)), max(res.psi(:)), 40));
contour(g.R, g.Z, res.psi, [1 1] * res.psi_boundary, 'r');
b = res.boundary([1:end 1], :);
plot(b(:, 1), b(:, 2), 'r-', 'linewidth', 2);
plot(limiter([1:end 1], 1), limiter([1:end 1], 2), 'k-', 'linewidth', 1.5);
for k = 1:size(coils, 1)
  c = machine.coils(k);
  colour = [0.2 0.4 0.8];
  if res.currents(k) > 0
    colour = [0.85 0.3 0.3];
  end
  rectangle('position', [c.r - c.dr / 2, c.z - c.dz / 2, c.dr, c.dz], 'facecolor', colour);
  text(c.r, c.z, c.name, 'horizontalalignment', 'center', 'fontsize', 7);
end
plot(res.axis(1), res.axis(2), 'k+', 'markersize', 12, 'linewidth', 2);
if ~isempty(res.xpoints)
  plot(res.xpoints(:, 1), res.xpoints(:, 2), 'kx', 'markersize', 10, 'linewidth', 2);
end
axis equal;
axis([0 2.2 -1.6 1.6]);
xlabel('R (m)'); ylabel('Z (m)');
title(sprintf('free-boundary equilibrium, %d iterations', res.iterations));
% q against the normalised flux, short of the separatrix (where it grows
% without bound), and q95.
subplot(1, 2, 2);
hold on;
inside = ph.psi_n < 0.99;
plot(ph.psi_n(inside), ph.q(inside), 'b-', 'linewidth', 1.5);
plot([0 1], [1 1] * ph.q95, 'b:');
xlabel('normalised flux (0 axis, 1 boundary)'); ylabel('q');
title(sprintf('q0 = %.2f, q95 = %.2f, li(3) = %.3f', ph.q0, ph.q95, ph.li3));
print(fig, png, '-dpng', '-r90');
close(fig);
warning(quiet);

% --- Summary -------------------------------------------------------------------
kinds = {'diverted', 'limited'};
fprintf('\nSummary (SI units; psi in Wb/rad)\n');
fprintf('  %-34s %d (last relative change %.3e)\n', 'iterations', res.iterations, res.change);
fprintf('  %-34s R = %.6f, Z = %.6f, psi = %.9g\n', 'magnetic axis', res.axis);
for k = 1:size(res.xpoints, 1)
  fprintf('  %-34s R = %.6f, Z = %.6f, psi = %.9g\n', sprintf('X-point %d', k), res.xpoints(k, :));
end
fprintf('  %-34s %.9g (%s)\n', 'boundary level', res.psi_boundary, kinds{res.limited + 1});
fprintf('  %-34s %d nodes, %.5f m^2\n', 'plasma domain', nnz(res.mask), nnz(res.mask) * g.dr * g.dz);
fprintf('  %-34s %.6g kA, beta_p %.4f, p axis %.6g kPa\n', 'plasma current', ...
        res.profiles.ip / 1e3, res.profiles.beta_p, res.profiles.p_axis / 1e3);
rb = res.boundary;
fprintf('  %-34s R %.4f .. %.4f, Z %.4f .. %.4f\n', 'boundary extent', min(rb(:, 1)), ...
        max(rb(:, 1)), min(rb(:, 2)), max(rb(:, 2)));
fprintf('  %-34s q0 %.4f, q95 %.4f, q_min %.4f at psi_n %.2f\n', 'safety factor', ph.q0, ph.q95, ...
        ph.q_min, ph.q_min_psi_n);
fprintf('  coil currents (kA per turn):\n');
for k = 1:size(coils, 1)
  fprintf('    %-6s %10.4f   limits %g .. %g\n', coils{k, 1}, res.currents(k) / 1e3, ...
          coils{k, 7} / 1e3, coils{k, 8} / 1e3);
end
fprintf('  picture written to %s\n', png);

dump = getenv('FLUXKERNELS_EQ_DUMP');
if ~isempty(dump)
  fid = fopen(dump, 'w');
  fprintf(fid, '%.17g\n', [res.iterations; res.axis(:); res.psi_boundary; res.currents; res.psi(:); res.mask(:)]);
  fclose(fid);
end

%!test
%! ## The example converges to a diverted plasma and writes its picture (here
%! ## into a temporary folder). Found in the installed package, else beside
%! ## the build folder that holds the modules.
%! info = pkg ("list", "fluxkernels");
%! if (! isempty (info))
%!   file = fullfile (info{1}.dir, "examples", "free_boundary.m");
%! else
%!   file = fullfile (fileparts (fileparts (fileparts (which ("eqfreeboundary")))), "examples", "free_boundary.m");
%! end
%! out = tempname ();
%! saved = getenv ("FLUXKERNELS_OUTDIR");
%! setenv ("FLUXKERNELS_OUTDIR", out);
%! unwind_protect
%!   text = evalc ("run (file)");
%!   assert (! isempty (regexp (text, 'boundary level +[-0-9.e]+ \(diverted\)')));
%!   assert (! isempty (regexp (text, 'safety factor +q0 [0-9.]+, q95 [0-9.]+')));
%!   assert (exist (fullfile (out, "free_boundary_octave.png"), "file"), 2);
%! unwind_protect_cleanup
%!   setenv ("FLUXKERNELS_OUTDIR", saved);
%!   confirm_recursive_rmdir (false, "local");
%!   if (exist (out, "dir"))
%!     rmdir (out, "s");
%!   end
%! end_unwind_protect
