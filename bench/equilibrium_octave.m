% Octave: the free-boundary example's solve (examples/free_boundary.m's
% machine, grid, shape and profiles, relax 1, tol 1e-8) through the eq*
% functions and the eqcore gateway. Set-up (the solver's Green's functions,
% boundary matrix and coil fit, made on the first call for these inputs and
% kept by the gateway) is timed apart, after clearing the gateway; each
% solve after it reuses the set-up. Prints the median of RUNS solves with
% their spread (wall clock, and the process's CPU time, which a loaded
% machine inflates less), the iterations, and the machine's load.
%
%   octave-cli bench/equilibrium_octave.m BUILD_DIR [RUNS]
args = argv();
addpath(fullfile(args{1}, 'octave'));
runs = 5;
if numel(args) > 1
  runs = str2double(args{2});
end

% The example itself makes the machine, grid, shape and profiles (its
% picture goes to a temporary folder, removed after).
out = tempname();
setenv('FLUXKERNELS_OUTDIR', out);
evalc('run(fullfile(fileparts(mfilename(''fullpath'')), ''..'', ''examples'', ''free_boundary.m''))');
confirm_recursive_rmdir(false);
rmdir(out, 's');
solve = @() eqfreeboundary(g, machine, constraints, profiles, 'relax', 1, 'tol', tol);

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
cpu = zeros(1, runs);   % the process's own CPU time: what a shared machine's load leaves out
for k = 1:runs
  c0 = cputime();
  tic;
  res = solve();
  t(k) = toc;
  cpu(k) = cputime() - c0;
end
load = fileread('/proc/loadavg');
fprintf('equilibrium example 65x65 (Octave): solve median %.2f ms (%.2f .. %.2f ms over %d runs), %d iterations, change %.3e\n', ...
        1e3 * median(t), 1e3 * min(t), 1e3 * max(t), runs, res.iterations, res.change);
fprintf('  CPU time of the process: median %.2f ms (%.2f .. %.2f ms)\n', ...
        1e3 * median(cpu), 1e3 * min(cpu), 1e3 * max(cpu));
fprintf('set-up (Green''s functions, boundary matrix, coil fit): median %.2f ms (%.2f .. %.2f ms)\n', ...
        1e3 * median(setup), 1e3 * min(setup), 1e3 * max(setup));
fprintf('per iteration: %.1f us; load average %s', 1e6 * median(t) / res.iterations, load);
