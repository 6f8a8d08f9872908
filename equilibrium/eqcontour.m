function b = eqcontour(g, F, d, n)
% EQCONTOUR  Points of the boundary level along rays from the magnetic axis, by LEVELCROSS.
%
%   b = eqcontour(g, F, d)
%   b = eqcontour(g, F, d, n)
%
%   For n rays (default 72) from the axis of the EQDOMAIN d, the map F is
%   sampled along the ray from the box edge inward; LEVELCROSS reports the
%   crossing of the boundary level nearest the axis first. b is m-by-2,
%   [R Z] of the crossings found.
%
%   See also eqdomain, eqfreeboundary, levelcross.
if nargin < 4
  n = 72;
end
ra = d.axis(1); za = d.axis(2);
theta = 2 * pi * (0:n-1)' / n;
reach = hypot(g.r(end) - g.r(1), g.z(end) - g.z(1));
t = linspace(reach, 0, 400);
nz = numel(g.z); nr = numel(g.r);
b = zeros(0, 2);
for k = 1:n
  r = ra + t * cos(theta(k));
  z = za + t * sin(theta(k));
  ok = r >= g.r(1) & r <= g.r(end) & z >= g.z(1) & z <= g.z(end);
  if nnz(ok) < 2
    continue;
  end
  fr = min(max((r(ok) - g.r(1)) / g.dr, 0), nr - 1 - 1e-9);
  fz = min(max((z(ok) - g.z(1)) / g.dz, 0), nz - 1 - 1e-9);
  j = floor(fr); i = floor(fz); tr = fr - j; tz = fz - i;
  q = i + nz * j + 1;
  psi = F(q) .* ((1 - tz) .* (1 - tr)) + F(q + 1) .* (tz .* (1 - tr)) ...
        + F(q + nz) .* ((1 - tz) .* tr) + F(q + nz + 1) .* (tz .* tr);
  s = levelcross(t(ok), psi, d.psi_boundary);
  if isfinite(s)
    b(end+1, :) = [ra + s * cos(theta(k)), za + s * sin(theta(k))];
  end
end
end

%!test
%! ## A circular map: the boundary points lie on the circle of the level.
%! g = eqgrid ([0.3 1.7], [-1 1], 33, 33);
%! F = -((g.R - 1).^2 + g.Z.^2);
%! d = struct ("axis", [1 0 0], "psi_boundary", -0.25);
%! b = eqcontour (g, F, d, 16);
%! assert (rows (b), 16);
%! assert (hypot (b(:, 1) - 1, b(:, 2)), 0.5 * ones (16, 1), 2e-3);
