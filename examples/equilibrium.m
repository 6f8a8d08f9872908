## The toolbox's example: a flux-map equilibrium on a 65-by-65 (z, r) grid.
##
##   octave-cli examples/equilibrium.m [BUILD]
##
## Boundary values come from two external coils (Green's function of a
## circular filament, with complete elliptic integrals from legendreke). The
## map is solved with fluxsolve, its extremum and saddles found with
## critpoints, the domain bounded by the saddle level marked with regionmask,
## the source fitted on the basis functions of pairbasis with qpgeneral
## (constraint rows of mode 7, curvature rows of mode 6 as regularisation), and
## the cycle repeated until the map stops changing. Midplane profiles then go
## through levelcross, extremaseek, splinevalues and basisintegral, and a
## picture of the map is written to BUILD/example/map.png.
1;

## Factor set of the tridiagonal S (sub-diagonal a(2:n), diagonal d,
## super-diagonal c(1:n-1)) by elimination from the last row upward.
function [q, r, s] = factor_set (a, d, c)
  n = numel (d);
  e = zeros (n, 1);
  u = zeros (n, 1);
  e(n) = d(n);
  for k = n-1:-1:1
    u(k) = c(k) / e(k+1);
    e(k) = d(k) - u(k) * a(k+1);
  endfor
  q = 1 ./ e;
  r = -u;
  s = -q .* a;
endfunction

## Flux of a circular filament of current I at (rc, zc): r times the vector
## potential, with K and E of the parameter m = k^2.
function psi = filament_flux (r, z, rc, zc, I)
  m = 4 * r * rc ./ ((r + rc).^2 + (z - zc).^2);
  K = legendreke (m, 1);
  E = legendreke (m, 2);
  psi = (I / pi) * sqrt (r * rc) ./ sqrt (m) .* ((1 - m / 2) .* K - E);
endfunction

## Boundary vector in boundary order: column 1 top to bottom, then the first
## and last row of each interior column, then the last column.
function fb = boundary_values (F)
  [nz, nr] = size (F);
  inner = [F(1, 2:nr-1); F(nz, 2:nr-1)];
  fb = [F(:, 1); inner(:); F(:, nr)];
endfunction

## Packed upper triangle of a symmetric matrix, column by column.
function p = packed_upper (H)
  n = rows (H);
  p = zeros (n * (n + 1) / 2, 1);
  k = 0;
  for j = 1:n
    p(k+1:k+j) = H(1:j, j);
    k += j;
  endfor
endfunction

args = argv ();
build_dir = "build";
if (numel (args) >= 1)
  build_dir = args{1};
endif
addpath (fullfile (build_dir, "octave"));
out_dir = fullfile (build_dir, "example");
if (! isfolder (out_dir))
  mkdir (out_dir);
endif

## --- Grid and operator ---------------------------------------------------
nz = 65; nr = 65;                       # nz - 1 = 2^6
rg = linspace (0.4, 2.0, nr);
zg = linspace (-1.2, 1.2, nz)';
dr = rg(2) - rg(1);
dz = zg(2) - zg(1);
[R, Z] = meshgrid (rg, zg);
n = nr - 2;
ri = rg(2:nr-1)';                       # radii of the interior columns

## Five-point form of d2/dz2 + d2/dr2 - (1/r) d/dr, multiplied by -dz^2:
## M*x_i - x_{i-1} - x_{i+1} = dz^2 * r * J along each row of interior nodes.
alpha = (dz / dr)^2;
lower = -alpha * (1 + dr ./ (2 * ri));  # coefficient of column j-1
upper = -alpha * (1 - dr ./ (2 * ri));  # coefficient of column j+1
N = nz - 1;
CQ = zeros (n, N - 1); CR = CQ; CS = CQ;
for l = 1:N-1
  d = (2 + 2 * alpha) - 2 * cos (l * pi / N) * ones (n, 1);
  [CQ(:, l), CR(:, l), CS(:, l)] = factor_set (lower, d, upper);
endfor
CX = dz^2 * ri / 2;                     # 2*g = dz^2 * r * J
CI = -lower(1) / 2;                     # couplings of the boundary columns
CO = -upper(end) / 2;

## --- Boundary values from two coils above and below ----------------------
coil_r = 1.0; coil_z = 1.55; coil_I = 0.9;
Fcoil = filament_flux (R, Z, coil_r, coil_z, coil_I) ...
        + filament_flux (R, Z, coil_r, -coil_z, coil_I) ...
        - 0.12 * R.^2;                  # a uniform vertical field
FB = boundary_values (Fcoil);

## --- Source: a parabolic current in a circle, total current Ip -----------
Ip = 1.0;
rho2 = ((R(2:nz-1, 2:nr-1) - 1.1).^2 + Z(2:nz-1, 2:nr-1).^2) / 0.45^2;
J = max (1 - rho2, 0);
J *= Ip / (sum (J(:)) * dr * dz);

## Admission: interior nodes away from the grid edge (limiter box).
limiter = false (nz - 2, nr - 2);
limiter(3:end-2, 3:end-2) = true;
crit_ok = false (nz, nr);
crit_ok(3:end-2, 3:end-2) = true;

## The inputs of the first solve, for the same core in the standalone host.
fid = fopen (fullfile (out_dir, "core_inputs.bin"), "w");
fwrite (fid, [nz nr], "int32");
fwrite (fid, [FB; J(:); CX; CQ(:); CR(:); CS(:); CI; CO; zg; rg'; dz; dr], "double");
fwrite (fid, limiter(:), "uint8");
fwrite (fid, crit_ok(:), "uint8");
fclose (fid);

## --- Basis and regularisation --------------------------------------------
par = [2 2];                            # two P-group and two T-group functions
lambda = 1e-4;                          # weight of the curvature rows
q_P = ri;                               # P group scales with r (pressure)
q_T = 1 ./ ri;                          # T group with 1/r (poloidal current)

printf ("fluxkernels example: %d-by-%d (z, r) grid, Ip = %g\n", nz, nr, Ip);
printf ("%4s %14s %14s %14s %8s %12s\n", "iter", "psi axis", "psi boundary", ...
        "R axis", "points", "change");
F_old = zeros (nz, nr);
level = NaN;
for it = 1:60
  F = fluxsolve (FB, J, CX, CQ, CR, CS, CI, CO, 0);

  [xe, ye, fe, ~, ~, ~, xs, ys, fs] = critpoints (F, zg, rg, 2, dz, dr, 1/dz, 1/dr, crit_ok);
  [psi_axis, ka] = max (fe);
  z_axis = xe(ka); r_axis = ye(ka);

  ## Domain level: the saddle nearest the extremum, else the level of the
  ## limiter box's edge.
  admit = limiter;
  if (! isempty (fs))
    [~, ks] = min ((xs - z_axis).^2 + (ys - r_axis).^2);
    level = fs(ks);
    below = xs(xs < z_axis); above = xs(xs > z_axis);
    zlo = -Inf; zhi = Inf;
    if (! isempty (below)) zlo = max (below); endif
    if (! isempty (above)) zhi = min (above); endif
    zin = zg(2:nz-1) > zlo & zg(2:nz-1) < zhi;
    admit = limiter & repmat (zin, 1, nr - 2);
  else
    level = max (max (F([3 nz-2], 3:nr-2)));
  endif
  mask = regionmask (F, level, 1, admit);
  if (it == 1)
    printf ("core: axis psi %.17g at (R, Z) = (%.17g, %.17g); %d saddles; level %.17g; %d domain points; map sum %.17g\n",
            psi_axis, r_axis, z_axis, numel (fs), level, nnz (mask), sum (F(:)));
  endif

  ## Basis functions over the domain, fitted to the target source.
  [G, Gsum] = pairbasis (1, par, F, psi_axis, level, int8 (mask), q_P, q_T);
  Cv = pairbasis (6, par, F, psi_axis, level, 1, 1, 1);
  [Ac, bc] = pairbasis (7, par, F, psi_axis, level);
  x = (F(2:nz-1, 2:nr-1) - psi_axis) / (level - psi_axis);  # normalised flux
  target = (ri' * 0.6 + 0.4 ./ ri') .* (1 - x.^1.5) .* mask;
  in = mask(:);
  scale = sqrt (sum (G(in, :).^2))';
  scale(scale == 0) = 1;
  Gs = G(in, :) ./ scale';
  Cs = Cv ./ scale';
  H = Gs' * Gs + lambda * (Cs' * Cs);
  c = -Gs' * target(in);
  As = Ac ./ scale';
  m = numel (bc);
  [a_s, s, z, converged] = qpgeneral (packed_upper (H), c, As, bc, zeros (columns (G), 1), ...
                                     ones (m, 1), ones (m, 1), 1e-12, 100);
  a = a_s ./ scale;

  ## Rebuild the source from the fitted coefficients, at the set current.
  J = reshape (G * a, nz - 2, nr - 2);
  J *= Ip / (sum (J(:)) * dr * dz);

  change = max (abs (F(:) - F_old(:))) / max (abs (F(:)));
  printf ("%4d %14.9f %14.9f %14.9f %8d %12.3e\n", it, psi_axis, level, r_axis, ...
          nnz (mask), change);
  F_old = F;
  if (change < 1e-8)
    break;
  endif
endfor
if (! converged)
  printf ("note: the last fit's interior-point iteration did not meet its tolerance\n");
endif

## --- Midplane profiles -------------------------------------------------
mid = (nz + 1) / 2;
psi_mid = F(mid, :);
cross = levelcross (rg, psi_mid, level, 2);          # where the midplane meets the level
[r_peak, psi_peak] = extremaseek (rg, psi_mid, -1, 1);  # midplane maximum
## Normalised-flux profiles of the fit: P and T group sampled from axis to
## boundary, integrated into primitives (pressure-like profiles).
xs_prof = linspace (0, 1, 33)';
f_norm = pairbasis (2, par, xs_prof, psi_axis, level);
prof = [f_norm(:, 1:2) * a(1:2), f_norm(:, 3:4) * a(3:4), f_norm * a];
prim = basisintegral (prof);
## Cubic B-spline smoothing of the midplane flux.
knots = [rg(1) * [1 1 1], linspace(rg(1), rg(end), 12), rg(end) * [1 1 1]];
B = splinevalues (knots, 4, rg);
coef = B' \ psi_mid';
spline_err = max (abs (B' * coef - psi_mid'));

## --- Picture ----------------------------------------------------------
png = fullfile (out_dir, "map.png");
warning ("off", "Octave:gnuplot-graphics");
graphics_toolkit ("gnuplot");
h = figure ("visible", "off", "position", [0 0 640 720]);
contour (R, Z, F, 30);
hold on;
rin = R(2:nz-1, 2:nr-1); zin_ = Z(2:nz-1, 2:nr-1);
contour (rin, zin_, double (mask), [0.5 0.5], "k", "linewidth", 2);
plot (r_axis, z_axis, "r+", "markersize", 12, "linewidth", 2);
if (! isempty (ys))
  plot (ys, xs, "bx", "markersize", 12, "linewidth", 2);
endif
axis equal; xlabel ("r"); ylabel ("z");
title (sprintf ("flux map after %d iterations", it));
print (h, png, "-dpng", "-r90");
close (h);

## --- Summary ----------------------------------------------------------
printf ("\nSummary\n");
printf ("  %-34s %d (final change %.3e)\n", "iterations", it, change);
printf ("  %-34s (R, Z) = (%.9f, %.9f), psi = %.9f\n", "extremum (axis)", r_axis, z_axis, psi_axis);
for k = 1:numel (fs)
  printf ("  %-34s (R, Z) = (%.9f, %.9f), psi = %.9f\n", sprintf ("saddle %d", k), ys(k), xs(k), fs(k));
endfor
printf ("  %-34s %.9f\n", "domain level", level);
printf ("  %-34s %d\n", "domain points", nnz (mask));
printf ("  %-34s %s\n", "fitted coefficients", sprintf ("%.6g ", a));
printf ("  %-34s %d\n", "fit converged", converged);
printf ("  %-34s %s\n", "midplane crossings of the level, R", sprintf ("%.9f ", cross));
printf ("  %-34s R = %.9f, psi = %.9f\n", "midplane maximum", r_peak, psi_peak);
printf ("  %-34s %.6g (P), %.6g (T), %.6g (both)\n", "primitives at the axis", prim(1, :));
printf ("  %-34s %.3e\n", "cubic spline fit of midplane flux", spline_err);
printf ("  picture written to %s\n", png);
