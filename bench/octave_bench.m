% Octave: each module's call at 129x129 against an empty MEX function that
% returns outputs of the same sizes (bench/emptymex.cpp): the ratio is what
% the module's work adds to a bare call. Prints CSV rows for run_bench.py.
%
%   octave-cli bench/octave_bench.m BUILD_DIR [QUICK]
args = argv();
build = args{1};
quick = numel(args) > 1 && strcmp(args{2}, '1');
addpath(fullfile(build, 'octave'));
addpath(fullfile(build, 'bench'));
n = 129;
if quick
  n = 17;
end

function t = best_time(f, budget)
  f();
  tic; f(); once = max(toc, 1e-6);
  reps = max(1, round(2e-3 / once));
  t = inf; t_end = time() + budget; rounds = 0;
  while rounds < 3 || (time() < t_end && rounds < 100)
    tic;
    for r = 1:reps
      f();
    end
    t = min(t, toc / reps);
    rounds++;
  end
end

% Five runs, the module and the empty function alternating: the medians of
% both times, and the median, least and greatest of the runs' ratios.
function report(name, n, fmod, fempty)
  runs = 5; t_mod = zeros(runs, 1); t_empty = t_mod;
  for k = 1:runs
    t_mod(k) = best_time(fmod, 0.15);
    t_empty(k) = best_time(fempty, 0.15);
  end
  ratio = t_mod ./ t_empty;
  printf('octave,%s,%dx%d,%.6g,empty MEX with the same outputs,%.6g,%.4f,%.4f,%.4f,%d,Octave call\n', ...
         name, n, n, median(t_mod), median(t_empty), median(ratio), min(ratio), max(ratio), runs);
end

% fluxsolve: a Laplace-like operator and its factor sets.
nzy = n - 2; m = n - 2; bigN = n - 1;
cq = zeros(m, nzy); cr = cq; cs = cq;
for l = 1:bigN-1
  d = 4 - 2 * cos(l * pi / bigN);
  e = d; q = zeros(m, 1); r = q;
  q(m) = 1 / e;
  for k = m-1:-1:1
    u = -1 / e; e = d - u * -1; q(k) = 1 / e; r(k) = -u;
  end
  cq(:, l) = q; cr(:, l) = r; cs(:, l) = q;
end
fb = rand(2 * (n + n - 2), 1); jy = rand(nzy, m); cx = ones(m, 1);
report('fluxsolve', n, @() fluxsolve(fb, jy, cx, cq, cr, cs, 0.5, 0.5, 0), ...
       @() emptymex([n n 0], fb, jy, cx, cq, cr, cs, 0.5, 0.5, 0));

[ii, jj] = ndgrid(0:n-1, 0:n-1);
F = sin(6 * ii / n) .* cos(5 * jj / n);
x = (0:n-1)'; L = true(n, n);
[xe, ~, ~, ~, ~, ~, xs] = critpoints(F, x, x, 2, 1, 1, 1, 1, L);
ne = numel(xe); ns = numel(xs);
sizes = [repmat([ne 1 0], 6, 1); repmat([ns 1 0], 6, 1); 1 1 1];
report('critpoints', n, @() critpoints(F, x, x, 2, 1, 1, 1, 1, L), ...
       @() emptymex(sizes, F, x, x, 2, 1, 1, 1, 1, L));

O = true(n - 2, n - 2);
report('regionmask', n, @() regionmask(F, 0.2, 1, O), @() emptymex([n-2 n-2 1], F, 0.2, 1, O));
report('edgegrad', n, @() edgegrad(F), @() emptymex([2*(n+n)-8 1 0], F));

qq = sin(0.37 * (0:n*n-1)' / n); aq = 0.001 * (0:n*n-1)'; qr = linspace(-0.95, 0.95, n)';
report('levelcross', n, @() levelcross(aq, qq, qr, 3), @() emptymex([n 3 0], aq, qq, qr, 3));

[ci, cj] = ndgrid(0:n-2, 0:n-2);
K = int32(ci(:) + n * cj(:)); C = repmat([0.25; 0.26; 0.27; 0.28], numel(K), 1);
report('gridinterp', n, @() gridinterp(F, K, C), @() emptymex([numel(K) 1 0], F, K, C));

M = false(n, n); M(1:3:end) = true;
report('extents', n, @() extents(M, x, x), @() emptymex([1 4 0], M, x, x));

p = (0:n*n-1)';
R = reshape(0.5 + mod(0.618 * p, 1), n, n); Z = reshape(-0.5 + mod(0.414 * p, 1), n, n);
report('sidemask', n, @() sidemask([0; 2], [0; 0], [1; -1], [0.1; 0.1], 1, R, Z), ...
       @() emptymex([n n 1], [0; 2], [0; 0], [1; -1], [0.1; 0.1], 1, R, Z));
