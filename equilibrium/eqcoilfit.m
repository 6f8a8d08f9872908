function [out, ok] = eqcoilfit(a, b, c)
% EQCOILFIT  Coil currents for a shape: isoflux pairs, X-points, Tikhonov term and current limits, by QPGENERAL.
%
%   fit = eqcoilfit(g, machine, constraints)
%   [I, converged] = eqcoilfit(fit, psi_plasma)
%
%   constraints is a struct with the fields
%     isoflux      k-by-4 rows [r1 z1 r2 z2] of points on one flux surface
%     xpoints      k-by-2 rows [r z] where the poloidal field must vanish
%     isoflux_weight, xpoint_weight   weights of the two kinds of rows (the
%                  X-point rows are the flux gradient, Wb/m, over 1 m)
%     tikhonov     weight of the norm of the currents scaled by their limits,
%                  relative to the mean diagonal of the least-squares matrix
%   (missing fields: none, 1, 1, 1e-4). The first form makes the fixed part
%   once per grid, machine and constraints: the coils' rows (EQMACHINEGREENS;
%   the plasma's part is taken from its map by bicubic interpolation), the
%   Hessian in packed storage and the current limits as bound rows. The
%   second gives the coil currents (A per turn) that minimise the weighted
%   residual with the plasma flux map psi_plasma, within the limits: the
%   unconstrained minimiser when it meets them, else QPGENERAL's solution.
%
%   See also eqfreeboundary, qpgeneral, eqmachine.
if isstruct(a) && isfield(a, 'H_packed')
  [out, ok] = fit_currents(a, b);
  return;
end
g = a; machine = b; con = c;
defaults = struct('isoflux', zeros(0, 4), 'xpoints', zeros(0, 2), 'isoflux_weight', 1, ...
                  'xpoint_weight', 1, 'tikhonov', 1e-4);
names = fieldnames(defaults);
for k = 1:numel(names)
  if ~isfield(con, names{k})
    con.(names{k}) = defaults.(names{k});
  end
end
pairs = reshape(con.isoflux, [], 4);
xs = reshape(con.xpoints, [], 2);
pts = [pairs(:, 1:2); pairs(:, 3:4); xs];
if isempty(pts)
  error('fluxkernels:eqcoilfit', 'eqcoilfit: the constraints need isoflux pairs or X-points');
end
f.npairs = size(pairs, 1); f.nx = size(xs, 1);
[f.index, f.w, f.w_r, f.w_z] = stencils(g, pts(:, 1), pts(:, 2));
G = eqmachinegreens(machine, pts(:, 1), pts(:, 2));
n = f.npairs;
A = sqrt(con.isoflux_weight) * (G(1:n, :) - G(n+1:2*n, :));
if f.nx
  [~, Br, Bz] = eqmachinegreens(machine, xs(:, 1), xs(:, 2));
  rx = xs(:, 1);
  A = [A; sqrt(con.xpoint_weight) * rx .* Bz; -sqrt(con.xpoint_weight) * rx .* Br];
end
f.weights = [sqrt(con.isoflux_weight), sqrt(con.xpoint_weight)];
lo = machine.imin; hi = machine.imax;
sl = abs(lo); sl(~isfinite(sl)) = 0;
sh = abs(hi); sh(~isfinite(sh)) = 0;
scale = max(sl, sh);
scale(scale == 0) = 1e5;
f.scale = scale;
As = A .* scale';
H = As' * As;
nc = size(H, 1);
H = H + con.tikhonov * trace(H) / nc * eye(nc);
f.norm = max(diag(H));
f.As = As / f.norm;
f.H = H / f.norm;
f.H_packed = packsym(f.H);
f.H_inverse = inv(f.H);
lo_s = lo ./ scale; hi_s = hi ./ scale;
I = eye(nc);
fl = isfinite(lo_s); fh = isfinite(hi_s);
f.bound_A = [I(fl, :); -I(fh, :)];
f.bound_b = [lo_s(fl); -hi_s(fh)];
f.lo_s = lo_s; f.hi_s = hi_s;
out = f;
end

function [I, ok] = fit_currents(f, psi)
t = targets(f, psi);
c = -(f.As' * t);
x = f.H_inverse * -c;
ok = true;
% A convex QP whose unconstrained minimiser meets every bound has that
% minimiser as its solution; qpgeneral is needed only when a bound binds.
if all(x > f.lo_s) && all(x < f.hi_s)
  I = x .* f.scale;
  return;
end
range = f.hi_s - f.lo_s;
range(~isfinite(range)) = 1;
margin = 0.02 * min(1, range);
x0 = min(max(x, f.lo_s + margin), f.hi_s - margin);
s0 = f.bound_A * x0 - f.bound_b;
z0 = repmat(1e-3, size(s0));
% The stopping test looks at the residuals only: go on from the last
% iterate until the complementarity gap is small too.
for k = 1:4
  [x0, s0, z0, ok] = qpgeneral(f.H_packed, c, f.bound_A, f.bound_b, x0, s0, z0, 1e-13, 60);
  if ok && s0' * z0 < 1e-14
    break;
  end
end
I = x0 .* f.scale;
end

function t = targets(f, psi)
v = sum(psi(f.index) .* f.w, 2);
n = f.npairs;
t = f.weights(1) * (v(1:n) - v(n+1:2*n));
if f.nx
  fx = psi(f.index(2*n+1:end, :));
  t = [t; f.weights(2) * sum(fx .* f.w_r(2*n+1:end, :), 2); ...
       f.weights(2) * sum(fx .* f.w_z(2*n+1:end, :), 2)];
end
t = -t;
end

function [index, w, wr, wz] = stencils(g, r, z)
% Bicubic interpolation at the points: the linear indices of each point's
% 4-by-4 nodes (z fastest) and the weights of the value, d/dr and d/dz.
nz = numel(g.z); nr = numel(g.r);
fr = (r - g.r(1)) / g.dr;
fz = (z - g.z(1)) / g.dz;
j = min(max(floor(fr), 1), nr - 3);
i = min(max(floor(fz), 1), nz - 3);
[wr1, dr1] = lagrange4(fr - j);
[wz1, dz1] = lagrange4(fz - i);
np = numel(r);
index = zeros(np, 16); w = index; wr = index; wz = index;
for b = 1:4
  for a = 1:4
    col = a + 4 * (b - 1);
    index(:, col) = (i + a - 2) + nz * (j + b - 2) + 1;
    w(:, col) = wz1(:, a) .* wr1(:, b);
    wr(:, col) = wz1(:, a) .* dr1(:, b) / g.dr;
    wz(:, col) = dz1(:, a) .* wr1(:, b) / g.dz;
  end
end
end

function [w, d] = lagrange4(t)
% Cubic Lagrange weights at the nodes -1, 0, 1, 2 and their derivatives.
w = [-t .* (t - 1) .* (t - 2) / 6, (t + 1) .* (t - 1) .* (t - 2) / 2, ...
     -(t + 1) .* t .* (t - 2) / 2, (t + 1) .* t .* (t - 1) / 6];
d = [-(3 * t.^2 - 6 * t + 2) / 6, (3 * t.^2 - 4 * t - 1) / 2, ...
     -(3 * t.^2 - 2 * t - 2) / 2, (3 * t.^2 - 1) / 6];
end

%!test
%! ## Two coils, one isoflux pair, tight limits: the currents stay within them.
%! g = eqgrid ([0.5 1.5], [-1 1], 17, 17);
%! m = eqmachine ({"A", 1.0, 1.3, 0, 0, 1, -5e3, 5e3; "B", 1.0, -1.3, 0, 0, 1, -2e3, 2e3});
%! c = struct ("isoflux", [0.8 0.2 1.2 -0.3]);
%! fit = eqcoilfit (g, m, c);
%! psi = 1e-3 * g.Z;          # a plasma flux rising with z
%! [I, ok] = eqcoilfit (fit, psi);
%! assert (ok);
%! assert (all (I >= m.imin - 1e-6 & I <= m.imax + 1e-6));
%! assert (any (abs (abs (I) - [5e3; 2e3]) < 1e-3));

%!error <isoflux pairs or X-points> eqcoilfit (eqgrid ([0.5 1.5], [-1 1], 9, 9), eqmachine ({"A", 1, 2, 0, 0, 1, -1, 1}), struct ())
