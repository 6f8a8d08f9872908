% Octave: the free-boundary example's solve (examples/free_boundary.m's
% machine, grid, shape and profiles, relax 1, tol 1e-8) through the eq*
% functions and the eqcore gateway. Set-up (the solver's Green's functions,
% boundary matrix and coil fit, made on the first call for these inputs and
% kept by the gateway) is timed apart, after clearing the gateway; each
% solve after it reuses the set-up. Prints the median of RUNS solves with
% their spread, the iterations, and the machine's load.
%
%   octave-cli bench/equilibrium_octave.m BUILD_DIR [RUNS]
args = argv();
addpath(fullfile(args{1}, 'octave'));
runs = 5;
if numel(args) > 1
  runs = str2double(args{2});
end

coils = {'CS',    0.18,  0.00,  0.08,  1.60,  100,   -20e3,     20e3;
         'PF1U',  0.50,  1.35,  0.15,  0.15,   50,   -20e3,     20e3;
         'PF1L',  0.50, -1.35,  0.15,  0.15,   50,   -20e3,     20e3;
         'PF2U',  1.10,  1.40,  0.15,  0.15,   50,   -20e3,     20e3;
         'PF2L',  1.10, -1.40,  0.15,  0.15,   50,   -20e3,     20e3;
         'PF3U',  1.95,  0.90,  0.15,  0.20,   50,   -20e3,     20e3;
         'PF3L',  1.95, -0.90,  0.15,  0.20,   50,   -20e3,     20e3;
         'PF4',   2.00,  0.00,  0.15,  0.20,   50,   -20e3,     20e3};
limiter = [0.45 0.0; 0.45 0.85; 0.70 1.05; 1.25 1.00; 1.62 0.55; ...
           1.62 -0.55; 1.30 -0.95; 1.05 -1.08; 0.70 -1.08; 0.45 -0.85];
R0 = 1.0; A = 0.33; kappa = 1.6; delta = 0.3;
g = eqgrid([0.3 1.8], [-1.2 1.2], 65, 65);
machine = eqmachine(coils, limiter);
xpoint = [R0 - 1.1 * delta * A, -1.15 * kappa * A];
theta = [0 45 90 135 180 225 315]' * pi / 180;
boundary = [R0 + A * cos(theta + delta * sin(theta)), kappa * A * sin(theta)];
constraints = struct('isoflux', [repmat(xpoint, numel(theta), 1), boundary], 'xpoints', xpoint);
profiles = eqprofiles(300e3, 'beta_p', 0.4, 'p_shape', 1, 'ff_shape', [1 0.5]);
solve = @() eqfreeboundary(g, machine, constraints, profiles, 'relax', 1, 'tol', 1e-8, ...
                           'shape_tolerance', 0.1);

setup = zeros(1, runs);
for k = 1:runs
  clear eqcore;                          % the gateway's kept set-up goes with it
  eqgrid([0.3 1.8], [-1.2 1.2], 5, 5);   % loads the gateway again
  tic;
  eqcoilfit(g, machine, constraints);    % the solver's whole set-up
  setup(k) = toc;
end
res = solve();                           % warm-up
t = zeros(1, runs);
for k = 1:runs
  tic;
  res = solve();
  t(k) = toc;
end
load = fileread('/proc/loadavg');
fprintf('equilibrium example 65x65 (Octave): solve median %.2f ms (%.2f .. %.2f ms over %d runs), %d iterations, change %.3e\n', ...
        1e3 * median(t), 1e3 * min(t), 1e3 * max(t), runs, res.iterations, res.change);
fprintf('set-up (Green''s functions, boundary matrix, coil fit): median %.2f ms (%.2f .. %.2f ms)\n', ...
        1e3 * median(setup), 1e3 * min(setup), 1e3 * max(setup));
fprintf('per iteration: %.1f us; load average %s', 1e6 * median(t) / res.iterations, load);
