% EQUILIBRIUM  Getting started with fluxkernels: a flux-map equilibrium on a 65-by-65 (z, r) grid.
%
%   addpath SRC/examples; equilibrium  (Octave or MATLAB, in the folder to write into)
%   source SRC/examples/equilibrium.m  (Octave, the same; SRC the source folder)
%
% Boundary values come from two external coils (the flux of a circular
% filament, with complete elliptic integrals from legendreke). The map is
% solved with fluxsolve (operator from fluxoperator), its axis and saddles
% found with critpoints (through mapcritpoints), the domain inside the
% saddle level marked with regionmask, the source fitted on the basis
% functions of pairbasis with qpgeneral, and the cycle repeated until the
% map stops changing. Midplane profiles then go through levelcross,
% extremaseek, splinevalues and basisintegral, and plotfluxmap draws the
% map into equilibrium.png.
%
% The modules are taken from the path when they are there (pkg load
% fluxkernels, or addpath of a build folder), else from the build folder
% beside this file (build/octave in Octave, build/modules in MATLAB). The
% picture goes to $FLUXKERNELS_OUTDIR when set, else to the current folder,
% never into this file's own folder: run() moves there for the length of the
% script, and the caller's folder is then unknown, so the example stops with
% fluxkernels:example unless $FLUXKERNELS_OUTDIR names a folder. On gnuplot,
% the only toolkit Octave draws with when there is no display, gnuplot's
% warning that it is discouraged is kept quiet for the picture alone.
% Lengths are in metres; the flux psi is in units of mu0 * 1 A * 1 m (the
% coil and source currents are given without mu0). In the summary X is
% psi - psi_boundary and D is psi_axis - psi_boundary, as in help pairbasis.

here = fileparts(mfilename('fullpath'));
in_octave = exist('OCTAVE_VERSION', 'builtin') ~= 0;
if exist('fluxsolve', 'file') ~= 3
  folder = fullfile(here, '..', 'build', 'modules');
  if in_octave
    folder = fullfile(here, '..', 'build', 'octave');
  end
  if ~isempty(getenv('FLUXKERNELS_BUILD'))
    folder = fullfile(getenv('FLUXKERNELS_BUILD'), 'octave');
  end
  if ~exist(fullfile(folder, 'fluxoperator.m'), 'file')
    error('fluxkernels:example', ['equilibrium: no fluxkernels modules on the path or in %s; ' ...
          'build them (bash scripts/setup.sh) or pkg load fluxkernels'], folder);
  end
  addpath(folder);
end
out_dir = getenv('FLUXKERNELS_OUTDIR');
if isempty(out_dir)
  out_dir = pwd;
  if strcmp(out_dir, here)
    error('fluxkernels:example', ['equilibrium: the current folder is the example''s own (run() moves ' ...
          'there); call it from the folder to write into (addpath %s; equilibrium) ' ...
          'or set FLUXKERNELS_OUTDIR'], here);
  end
end
if ~exist(out_dir, 'dir')
  mkdir(out_dir);
end

% --- Grid and operator -----------------------------------------------------
nz = 65; nr = 65;                        % nz - 1 = 2^6, as fluxsolve needs
rg = linspace(0.4, 2.0, nr);             % major radius r, m
zg = linspace(-1.2, 1.2, nz)';           % height z, m
op = fluxoperator(zg, rg);               % d2/dz2 + d2/dr2 - (1/r) d/dr = -r J
dr = op.dr; dz = op.dz;
[R, Z] = meshgrid(rg, zg);
ri = rg(2:nr-1)';                        % radii of the interior columns

% --- Boundary values from two coils above and below --------------------------
% Flux of a filament of current I at (rc, zc), with m = k^2 of its elliptic
% integrals: (I/pi) * sqrt(r*rc)/k * ((1 - m/2) K(m) - E(m)).
param = @(r, z, rc, zc) 4 * r * rc ./ ((r + rc).^2 + (z - zc).^2);
filament = @(r, rc, I, m) (I / pi) * sqrt(r * rc) ./ sqrt(m) ...
                          .* ((1 - m / 2) .* legendreke(m, 1) - legendreke(m, 2));
coil_r = 1.0; coil_z = 1.55; coil_I = 0.9;
Fcoil = filament(R, coil_r, coil_I, param(R, Z, coil_r, coil_z)) ...
        + filament(R, coil_r, coil_I, param(R, Z, coil_r, -coil_z)) ...
        - 0.12 * R.^2;                   % a uniform vertical field
FB = boundaryvector(Fcoil);

% --- Source: a parabolic current in a circle, total current Ip ---------------
Ip = 1.0;
rho2 = ((R(2:nz-1, 2:nr-1) - 1.1).^2 + Z(2:nz-1, 2:nr-1).^2) / 0.45^2;
J = max(1 - rho2, 0);
J = J * (Ip / (sum(J(:)) * dr * dz));

% Admission: interior nodes away from the grid edge (a limiter box).
limiter = false(nz - 2, nr - 2);
limiter(3:end-2, 3:end-2) = true;
crit_ok = false(nz, nr);
crit_ok(3:end-2, 3:end-2) = true;

% The inputs of the first solve, for the same core in the substitute host.
core_file = getenv('FLUXKERNELS_CORE_INPUTS');
if ~isempty(core_file)
  fid = fopen(core_file, 'w');
  fwrite(fid, [nz nr], 'int32');
  fwrite(fid, [FB; J(:); op.CX; op.CQ(:); op.CR(:); op.CS(:); op.CI; op.CO; zg; rg'; dz; dr], 'double');
  fwrite(fid, limiter(:), 'uint8');
  fwrite(fid, crit_ok(:), 'uint8');
  fclose(fid);
end

% --- Basis and regularisation --------------------------------------------------
par = [2 2];                             % two P-group and two T-group functions
lambda = 1e-4;                           % weight of the curvature rows
q_P = ri;                                % P group scales with r (pressure)
q_T = 1 ./ ri;                           % T group with 1/r (poloidal current)

fprintf('fluxkernels example: %d-by-%d (z, r) grid, plasma current Ip = %g\n', nz, nr, Ip);
fprintf('%4s %14s %14s %14s %8s %12s\n', 'iter', 'psi axis', 'psi boundary', ...
        'R axis (m)', 'points', 'change');
F_old = zeros(nz, nr);
for it = 1:60
  F = fluxsolve(FB, J, op.CX, op.CQ, op.CR, op.CS, op.CI, op.CO, 0);

  cp = mapcritpoints(F, zg, rg, crit_ok);
  [psi_axis, ka] = max(cp.extrema.psi);
  z_axis = cp.extrema.z(ka); r_axis = cp.extrema.r(ka);
  xs = cp.saddles.z; ys = cp.saddles.r; fs = cp.saddles.psi;

  % Domain level: the saddle nearest the axis, else the level of the
  % limiter box's edge; admit only rows between the saddles around the axis.
  admit = limiter;
  if ~isempty(fs)
    [~, ks] = min((xs - z_axis).^2 + (ys - r_axis).^2);
    level = fs(ks);
    zlo = max([-Inf; xs(xs < z_axis)]);
    zhi = min([Inf; xs(xs > z_axis)]);
    zin = zg(2:nz-1) > zlo & zg(2:nz-1) < zhi;
    admit = limiter & repmat(zin, 1, nr - 2);
  else
    level = max(max(F([3 nz-2], 3:nr-2)));
  end
  mask = regionmask(F, level, 1, admit);
  if it == 1
    % All 17 digits: scripts/demo.sh compares this line with the substitute host's.
    fprintf('core: axis psi %.17g at (R, Z) = (%.17g, %.17g); %d saddles; level %.17g; %d domain points; map sum %.17g\n', ...
            psi_axis, r_axis, z_axis, numel(fs), level, nnz(mask), sum(F(:)));
  end

  % Basis functions over the domain, fitted to the target source.
  [G, Gsum] = pairbasis(1, par, F, psi_axis, level, convertmask(mask, 'interior', 'basis'), q_P, q_T);
  Cv = pairbasis(6, par, F, psi_axis, level, 1, 1, 1);
  [Ac, bc] = pairbasis(7, par, F, psi_axis, level);
  x = (F(2:nz-1, 2:nr-1) - psi_axis) / (level - psi_axis);   % normalised flux
  target = (ri' * 0.6 + 0.4 ./ ri') .* (1 - x.^1.5) .* mask;
  in = mask(:);
  scale = sqrt(sum(G(in, :).^2))';
  scale(scale == 0) = 1;
  Gs = G(in, :) ./ scale';
  Cs = Cv ./ scale';
  H = Gs' * Gs + lambda * (Cs' * Cs);
  c = -Gs' * target(in);
  As = Ac ./ scale';
  m = numel(bc);
  [a_s, s, z, converged] = qpgeneral(packsym(H), c, As, bc, zeros(size(G, 2), 1), ...
                                     ones(m, 1), ones(m, 1), 1e-12, 100);
  a = a_s ./ scale;

  % Rebuild the source from the fitted coefficients, at the set current.
  J = reshape(G * a, nz - 2, nr - 2);
  J = J * (Ip / (sum(J(:)) * dr * dz));

  change = max(abs(F(:) - F_old(:))) / max(abs(F(:)));
  fprintf('%4d %14.9f %14.9f %14.9f %8d %12.3e\n', it, psi_axis, level, r_axis, ...
          nnz(mask), change);
  F_old = F;
  if change < 1e-8
    break;
  end
end
if ~converged
  fprintf(['note: the last fit''s interior-point iteration did not meet its tolerance; ' ...
           'its coefficients are the last iterate (see help qpgeneral)\n']);
end

% --- Midplane profiles ---------------------------------------------------------
mid = (nz + 1) / 2;
psi_mid = F(mid, :);
cross = levelcross(rg, psi_mid, level, 2);             % where the midplane meets the level
[r_peak, psi_peak] = extremaseek(rg, psi_mid, -1, 1);  % midplane maximum
% Normalised-flux profiles of the fit: P and T group sampled from axis to
% boundary, integrated into primitives (pressure-like profiles).
xs_prof = linspace(0, 1, 33)';
f_norm = pairbasis(2, par, xs_prof, psi_axis, level);
prof = [f_norm(:, 1:2) * a(1:2), f_norm(:, 3:4) * a(3:4), f_norm * a];
prim = basisintegral(prof);
% Cubic B-spline smoothing of the midplane flux.
knots = [rg(1) * [1 1 1], linspace(rg(1), rg(end), 12), rg(end) * [1 1 1]];
B = splinevalues(knots, 4, rg);
coef = B' \ psi_mid';
spline_err = max(abs(B' * coef - psi_mid'));

% --- Picture -------------------------------------------------------------------
png = fullfile(out_dir, 'equilibrium.png');
% gnuplot's warning that it is discouraged, quiet for this picture alone.
quiet = warning('off', 'Octave:gnuplot-graphics');
fig = figure('visible', 'off', 'position', [0 0 640 720]);
plotfluxmap(zg, rg, F, psi_axis, level, 'mask', mask, 'axis', [z_axis r_axis], ...
            'saddles', [xs ys], 'units', 'm');
title(sprintf('flux map after %d iterations', it));
print(fig, png, '-dpng', '-r90');
close(fig);
warning(quiet);

% --- Summary -------------------------------------------------------------------
yesno = {'no', 'yes'};
fprintf('\nSummary (lengths in m; flux psi in units of mu0 * A * m)\n');
fprintf('  %-40s %d (last relative change of the map %.3e)\n', 'iterations', it, change);
fprintf('  %-40s R = %.9f, Z = %.9f, psi = %.9f\n', 'magnetic axis (flux maximum)', r_axis, z_axis, psi_axis);
for k = 1:numel(fs)
  fprintf('  %-40s R = %.9f, Z = %.9f, psi = %.9f\n', sprintf('saddle point %d', k), ys(k), xs(k), fs(k));
end
fprintf('  %-40s psi = %.9f\n', 'boundary level (saddle nearest the axis)', level);
fprintf('  %-40s %d grid points, %.6f m^2\n', 'domain inside the boundary', nnz(mask), nnz(mask) * dr * dz);
fprintf('  %-40s %s\n', 'P coefficients of X, X(X-D) (pressure)', sprintf('%.6g ', a(1:2)));
fprintf('  %-40s %s\n', 'T coefficients of X, X(X-D) (current)', sprintf('%.6g ', a(3:4)));
fprintf('  %-40s %s\n', 'fit converged (qpgeneral flag)', yesno{converged + 1});
fprintf('  %-40s R = %s\n', 'midplane crossings of the boundary level', sprintf('%.9f ', cross));
fprintf('  %-40s R = %.9f, psi = %.9f\n', 'midplane flux maximum', r_peak, psi_peak);
fprintf('  %-40s %.6g (P), %.6g (T), %.6g (both)\n', 'profile primitives at the axis', prim(1, :));
fprintf('  %-40s %.3e\n', 'cubic-spline fit of midplane flux, error', spline_err);
fprintf('  picture written to %s\n', png);

%!test
%! ## The example runs to its summary with its last fit converged and writes
%! ## its picture (here into a temporary folder). Found in the installed
%! ## package, else beside the build folder that holds the modules.
%! info = pkg ("list", "fluxkernels");
%! if (! isempty (info))
%!   file = fullfile (info{1}.dir, "examples", "equilibrium.m");
%! else
%!   file = fullfile (fileparts (fileparts (fileparts (which ("fluxoperator")))), "examples", "equilibrium.m");
%! end
%! out = tempname ();
%! saved = getenv ("FLUXKERNELS_OUTDIR");
%! setenv ("FLUXKERNELS_OUTDIR", out);
%! unwind_protect
%!   text = evalc ("run (file)");
%!   assert (! isempty (regexp (text, 'fit converged \(qpgeneral flag\) +yes')));
%!   assert (exist (fullfile (out, "equilibrium.png"), "file"), 2);
%! unwind_protect_cleanup
%!   setenv ("FLUXKERNELS_OUTDIR", saved);
%!   confirm_recursive_rmdir (false, "local");
%!   if (exist (out, "dir"))
%!     rmdir (out, "s");
%!   end
%! end_unwind_protect
