function d = eqdomain(g, F, limiter, sense)
% EQDOMAIN  The plasma domain of a flux map: axis, X-points, boundary level, interior masks.
%
%   d = eqdomain(g, F)
%   d = eqdomain(g, F, limiter)
%   d = eqdomain(g, F, limiter, sense)
%
%   The nodes connected to the magnetic axis that lie beyond the boundary
%   level on the axis's side, never past an X-point into private flux. The
%   axis is the highest maximum of the nz-by-nr map F (lowest minimum with
%   sense -1) among CRITPOINTS' extrema inside the limiter (an n-by-2 array
%   of (R, Z) vertices; [] for none: the grid's box). X-points are the
%   saddles below the axis level with the flux falling all the way to them;
%   beyond each, seen from the axis (a half-plane through it), lies private
%   flux. The boundary level is the X-point's or the limiter's, whichever
%   the plasma touches first growing from the axis (the higher, with sense
%   +1); the limiter's is the largest of the map along the outline on the
%   axis side of every X-point. REGIONMASK marks the nodes beyond the level
%   inside the limiter and the half-planes, and those 4-connected to the
%   node at the axis make the domain.
%
%   d has the fields axis ([R Z psi]), xpoints (k-by-3, [R Z psi], the one
%   that sets the level first), psi_boundary, limited (true when the limiter
%   sets the level), mask (the logical (nz-2)-by-(nr-2) interior mask,
%   regionmask's form) and mask_int8 (the same as int8, the basis sets').
%   An error with identifier fluxkernels:plasmaLost says when there is no
%   axis, no boundary or no domain.
%
%   See also eqfreeboundary, critpoints, regionmask.
if nargin < 3
  limiter = [];
end
if nargin < 4
  sense = 1;
end
s = 1 - 2 * (sense <= 0);
nz = numel(g.z); nr = numel(g.r);
if isempty(limiter)
  inside = false(nz, nr);
  inside(2:nz-1, 2:nr-1) = true;
  lr = g.R(g.bindex)'; lz = g.Z(g.bindex)';
else
  inside = inpolygon_evenodd(g.R, g.Z, limiter);
  inside([1 nz], :) = false;
  inside(:, [1 nr]) = false;
  step = 0.5 * min(g.dr, g.dz);
  a = limiter; b = limiter([2:end 1], :);
  lr = []; lz = [];
  for k = 1:size(a, 1)
    n = max(1, ceil(hypot(b(k, 1) - a(k, 1), b(k, 2) - a(k, 2)) / step));
    t = (0:n-1)' / n;
    lr = [lr; a(k, 1) + t * (b(k, 1) - a(k, 1))];
    lz = [lz; a(k, 2) + t * (b(k, 2) - a(k, 2))];
  end
end

% CRITPOINTS itself, not MAPCRITPOINTS: the search wants the points as rows,
% every iteration, on a grid already checked once (by EQGRID).
out = cell(1, 12);
[out{:}] = critpoints(F, g.z, g.r, 2, g.dz, g.dr, 1 / g.dz, 1 / g.dr, inside);
ext = [out{1:6}];
sad = [out{7:12}];                 % columns z, r, psi, psi_zz, psi_rr, psi_zr
peaks = ext(s * ext(:, 4) < 0 & s * ext(:, 5) < 0, :);
if isempty(peaks)
  if s > 0, kind = 'maximum'; else, kind = 'minimum'; end
  error('fluxkernels:plasmaLost', 'no magnetic axis: the map has no %s inside the limiter', kind);
end
[~, k] = max(s * peaks(:, 3));
za = peaks(k, 1); ra = peaks(k, 2); pa = peaks(k, 3);

below = sad(s * (pa - sad(:, 3)) > 0, :);
xpoints = zeros(0, 3);
if ~isempty(below)
  t = (1:10) / 11;
  z = za + t .* (below(:, 1) - za);
  r = ra + t .* (below(:, 2) - ra);
  u = s * (interp_bilinear(g, F, r, z) - below(:, 3)) ./ (s * (pa - below(:, 3)));
  ok = min(u, [], 2) > -0.05 & max(diff(u, 1, 2), [], 2) < 0.05;
  xpoints = below(ok, [2 1 3]);
  [~, order] = sort(-s * xpoints(:, 3));
  xpoints = xpoints(order, :);
end

admit = inside(2:nz-1, 2:nr-1);
lim_ok = true(size(lr));
ri = g.r(2:nr-1); zi = g.z(2:nz-1)';
for k = 1:size(xpoints, 1)
  rx = xpoints(k, 1); zx = xpoints(k, 2);
  admit = admit & ((ri - rx) * (ra - rx) + (zi - zx) * (za - zx) > 0);
  lim_ok = lim_ok & ((lr - rx) * (ra - rx) + (lz - zx) * (za - zx) > 0);
end
level = []; limited = false;
if ~isempty(xpoints)
  level = xpoints(1, 3);
end
if any(lim_ok)
  lim = interp_bilinear(g, F, lr(lim_ok), lz(lim_ok));
  [~, k] = max(s * lim);
  if isempty(level) || s * lim(k) > s * level
    level = lim(k); limited = true;
  end
end
if isempty(level)
  error('fluxkernels:plasmaLost', 'no plasma boundary: no X-point and no limiter point on the axis side');
end

above = regionmask(F, level, s, admit);
i = min(max(floor((za - g.z(1)) / g.dz + 0.5), 1), nz - 2);
j = min(max(floor((ra - g.r(1)) / g.dr + 0.5), 1), nr - 2);
mask = connected(above, i, j);
if ~any(mask(:))
  error('fluxkernels:plasmaLost', 'no plasma domain: the node at the axis is not inside the boundary level');
end
d = struct('axis', [ra za pa], 'xpoints', xpoints, 'psi_boundary', level, ...
           'limited', limited, 'mask', mask, 'mask_int8', int8(mask));
end

function inside = inpolygon_evenodd(r, z, poly)
inside = false(size(r));
q = poly([2:end 1], :);
for k = 1:size(poly, 1)
  ar = poly(k, 1); az = poly(k, 2); br = q(k, 1); bz = q(k, 2);
  crosses = (az > z) ~= (bz > z);
  rc = ar + (z - az) * (br - ar) / (bz - az);
  inside = xor(inside, crosses & r < rc);
end
end

function v = interp_bilinear(g, F, r, z)
nz = numel(g.z); nr = numel(g.r);
fr = min(max((r - g.r(1)) / g.dr, 0), nr - 1 - 1e-9);
fz = min(max((z - g.z(1)) / g.dz, 0), nz - 1 - 1e-9);
j = floor(fr); i = floor(fz);
tr = fr - j; tz = fz - i;
k = i + nz * j + 1;
v = F(k) .* ((1 - tz) .* (1 - tr)) + F(k + 1) .* (tz .* (1 - tr)) ...
    + F(k + nz) .* ((1 - tz) .* tr) + F(k + nz + 1) .* (tz .* tr);
end

function reach = connected(allowed, i, j)
% Runs of allowed nodes along columns and rows, labelled once; a run that
% holds a reached node is reached whole, by columns then rows, until
% nothing changes.
reach = false(size(allowed));
if ~allowed(i, j)
  return;
end
start = allowed;
start(2:end, :) = start(2:end, :) & ~allowed(1:end-1, :);
by_col = reshape(cumsum(start(:)), size(allowed)) .* allowed;
start = allowed';
start(2:end, :) = start(2:end, :) & ~allowed(:, 1:end-1)';
by_row = (reshape(cumsum(start(:)), size(start)) .* allowed')';
reach(i, j) = true;
count = 1;
while true
  hit = false(max(by_col(:)) + 1, 1);
  hit(by_col(reach) + 1) = true; hit(1) = false;
  reach = hit(by_col + 1);
  hit = false(max(by_row(:)) + 1, 1);
  hit(by_row(reach) + 1) = true; hit(1) = false;
  reach = hit(by_row + 1);
  now = nnz(reach);
  if now == count
    return;
  end
  count = now;
end
end

%!test
%! ## A hill with saddles at z = +-0.5 and private flux beyond them: the
%! ## domain keeps to the core.
%! g = eqgrid ([0.3 1.7], [-1 1], 57, 65);
%! F = -2 * (g.R - 1).^2 - g.Z.^2 + g.Z.^4 / (2 * 0.5^2);
%! d = eqdomain (g, F);
%! Zi = g.Z(2:end-1, 2:end-1);
%! core = F(2:end-1, 2:end-1) > d.psi_boundary & abs (Zi) < 0.5;
%! assert (size (d.xpoints, 1), 2);
%! assert (! d.limited);
%! assert (isequal (d.mask, core));
%! assert (class (d.mask_int8), "int8");

%!error <no magnetic axis> eqdomain (eqgrid ([0.5 1.5], [-1 1], 9, 9), repmat (1:9, 9, 1))
