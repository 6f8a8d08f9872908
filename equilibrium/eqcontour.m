function b = eqcontour(g, F, d, n)
% EQCONTOUR  Points of the boundary level along rays from the magnetic axis.
%
%   b = eqcontour(g, F, d)
%   b = eqcontour(g, F, d, n)
%
%   For n rays (default 72) from the axis of the EQDOMAIN d (its fields axis
%   and psi_boundary are read), the map F is sampled along each ray from the
%   box edge inward, and the crossing of the boundary level nearest the axis
%   is kept (LEVELCROSS's rule, in the equilibrium core). b is m-by-2,
%   [R Z] of the crossings found, counterclockwise from the outboard
%   midplane.
%
%   See also eqdomain, eqfreeboundary, levelcross.
if nargin < 4
  n = 72;
end
b = eqcore('contour', g, F, d, n);
end

%!test
%! ## A circular map: the boundary points lie on the circle of the level.
%! g = eqgrid ([0.3 1.7], [-1 1], 33, 33);
%! F = -((g.R - 1).^2 + g.Z.^2);
%! d = struct ("axis", [1 0 0], "psi_boundary", -0.25);
%! b = eqcontour (g, F, d, 16);
%! assert (rows (b), 16);
%! assert (hypot (b(:, 1) - 1, b(:, 2)), 0.5 * ones (16, 1), 2e-3);
