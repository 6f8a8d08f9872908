function out = discharge(n, dump)
% DISCHARGE  A synthetic discharge reconstructed slice by slice, each warm-started from the one before.
%
%   out = discharge      (20 slices)
%   out = discharge(n)
%   out = discharge(n, folder)
%
% The forward scenario: a limited plasma in a small machine (a central
% solenoid and three coils, a 33-by-33 grid) whose current ramps from 100 to
% 200 kA while beta_p rises from 0.2 to 0.6, each slice a free-boundary
% solve (EQFREEBOUNDARY) warm-started from the one before. 12 flux loops,
% 12 probes, the Rogowski coil and the 4 coil currents read each slice with
% 1% Gaussian noise (EQSYNTHETIC, seed = the slice's index from 0). Then
% every slice is reconstructed (EQRECONSTRUCT, fvac 1 T m for q95 and li3)
% warm-started from the slice before when that one converged, as Python's
% examples/discharge.py does on Dask, here in one loop.
%
% out has per slice (n-by-1): t, ip, ip_sigma, beta_p, beta_p_sigma, li
% (li3), li_sigma, q95, chi2, n_used, n_unknowns, iterations, converged and
% the scenario's ip_true, beta_p_true, li_true, q95_true; and the readings
% (values, sigmas: n-by-N), the diagnostics, g and machine. A summary is
% printed. With a folder, the problem and results are written there with
% 17 digits (the cross-host test reads them).
%
% The modules are taken from the path when they are there, else from the
% build folder beside this file ($FLUXKERNELS_BUILD/octave when set).
if nargin < 1
  n = 20;
end
if exist('eqreconstruct', 'file') ~= 2
  folder = fullfile(fileparts(mfilename('fullpath')), '..', 'build', 'octave');
  if ~isempty(getenv('FLUXKERNELS_BUILD'))
    folder = fullfile(getenv('FLUXKERNELS_BUILD'), 'octave');
  end
  addpath(folder);
end
fvac = 1.0;
g = eqgrid([0.3 1.8], [-1.2 1.2], 33, 33);
coils = {'CS', 0.18, 0, 0.08, 1.6, 100, -2e4, 2e4; 'PFU', 1.1, 1.4, 0.15, 0.15, 50, -2e4, 2e4;
         'PFL', 1.1, -1.4, 0.15, 0.15, 50, -2e4, 2e4; 'PFO', 2.0, 0, 0.15, 0.2, 50, -2e4, 2e4};
limiter = [0.45 -1; 1.6 -1; 1.6 1; 0.45 1];
machine = eqmachine(coils, limiter);
shape = struct('isoflux', [1.33 0 0.67 0; 1.33 0 1.0 0.45; 1.33 0 1.0 -0.45]);
d = [eqdiagnostics('ring', machine, 1.03, 0, 0.7, 1.15, 12), eqdiagnostics('rogowski')];

t = linspace(0, 1, n)';
ramp = @(t0, t1) min(max((t - t0) / (t1 - t0), 0), 1);
ip = 100e3 + 100e3 * ramp(0, 0.5);
beta_p = 0.2 + 0.4 * ramp(0.3, 0.8);

nd = numel(d);
values = zeros(n, nd);
sigmas = zeros(n, nd);
out = struct('t', t, 'ip_true', zeros(n, 1), 'beta_p_true', zeros(n, 1), 'li_true', zeros(n, 1), ...
             'q95_true', zeros(n, 1));
res = [];
for k = 1:n
  p = eqprofiles(ip(k), 'beta_p', beta_p(k), 'ff_shape', [1 0.5], 'fvac', fvac);
  res = eqfreeboundary(g, machine, shape, p, 'warm', res, 'tol', 1e-9);
  read = eqsynthetic(g, machine, res, d, 'noise', true, 'seed', k - 1);
  values(k, :) = [read.value];
  sigmas(k, :) = [read.sigma];
  ph = eqphysics(g, machine, p, res, 'coil_forces', false);
  out.ip_true(k) = res.profiles.ip;
  out.beta_p_true(k) = res.profiles.beta_p;
  out.li_true(k) = ph.li3;
  out.q95_true(k) = ph.q95;
end

names = {'ip', 'ip_sigma', 'beta_p', 'beta_p_sigma', 'li', 'li_sigma', 'q95', 'chi2', 'n_used', ...
         'n_unknowns', 'iterations', 'converged'};
for q = names
  out.(q{1}) = nan(n, 1);
end
warm = [];
tic;
for k = 1:n
  rec = eqreconstruct(g, machine, d, 'values', values(k, :), 'sigmas', sigmas(k, :), ...
                      'warm', warm, 'fvac', fvac);
  warm = [];
  if rec.converged
    warm = rec;
  end
  row = [rec.ip, rec.ip_sigma, rec.beta_p, rec.beta_p_sigma, NaN, rec.li_sigma, NaN, rec.chi2, ...
         rec.n_used, rec.n_unknowns, rec.iterations, rec.converged];
  if ~isempty(rec.physics)
    row([5 7]) = [rec.physics.li3, rec.physics.q95];
  end
  for q = 1:numel(names)
    out.(names{q})(k) = row(q);
  end
end
wall = toc;
out.values = values;
out.sigmas = sigmas;
out.diagnostics = d;
out.g = g;
out.machine = machine;

covered = @(q) 100 * mean(abs(out.(q) - out.([q '_true'])) <= 2 * out.([q '_sigma']));
fprintf('discharge: %d slices reconstructed in %.2f s, %d converged (tol 1e-7 on the map)\n', ...
        n, wall, sum(out.converged));
fprintf('  largest |Ip error| %.3f%%; within 2 sigma of the scenario: beta_p %.0f%%, li3 %.0f%% of slices\n', ...
        100 * max(abs(out.ip ./ out.ip_true - 1)), covered('beta_p'), covered('li'));
fprintf('  largest |q95 error| %.2f%%; median chi^2/(N - n) %.3f\n', ...
        100 * max(abs(out.q95 ./ out.q95_true - 1)), median(out.chi2 ./ (out.n_used - out.n_unknowns)));

if nargin > 1
  write(fullfile(dump, 'grid.txt'), g.given);
  write(fullfile(dump, 'coils.txt'), cell2mat(coils(:, 2:end)));
  write(fullfile(dump, 'limiter.txt'), limiter);
  kinds = {'flux_loop', 'probe', 'rogowski', 'coil_current'};
  rows = zeros(nd, 6);
  for k = 1:nd
    dir = [d(k).direction, 0, 0];
    rows(k, :) = [find(strcmp(d(k).kind, kinds)) - 1, d(k).r, d(k).z, dir(1:2), ...
                  max([0, find(strcmp(d(k).coil, coils(:, 1)))]) - 1];
  end
  write(fullfile(dump, 'diagnostics.txt'), rows);
  write(fullfile(dump, 'values.txt'), values);
  write(fullfile(dump, 'sigmas.txt'), sigmas);
  write(fullfile(dump, 'results.txt'), [out.ip, out.beta_p, out.li, out.li_sigma, out.q95, out.chi2, ...
                                        out.iterations, out.converged]);
  write(fullfile(dump, 'psi.txt'), rec.equilibrium.psi);
end
end

function write(file, a)
f = fopen(file, 'w');
fprintf(f, [repmat(' %.17g', 1, size(a, 2)) '\n'], a');
fclose(f);
end

%!test
%! ## Eight slices, each converged with Ip within four sigma of the
%! ## scenario's. Found in the installed package, else beside the build
%! ## folder that holds the modules.
%! info = pkg ("list", "fluxkernels");
%! if (! isempty (info))
%!   folder = fullfile (info{1}.dir, "examples");
%! else
%!   folder = fullfile (fileparts (fileparts (fileparts (which ("eqreconstruct")))), "examples");
%! end
%! addpath (folder);
%! unwind_protect
%!   said = evalc ("out = discharge (8);");
%!   assert (! isempty (strfind (said, "8 converged")));
%!   assert (all (abs (out.ip - out.ip_true) <= 4 * out.ip_sigma));
%! unwind_protect_cleanup
%!   rmpath (folder);
%! end_unwind_protect
