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
%   sense -1) among the extrema inside the limiter (an n-by-2 array of
%   (R, Z) vertices; [] for none: the grid's box). X-points are the saddles
%   below the axis level with the flux falling all the way to them; beyond
%   each, seen from the axis, lies private flux. The boundary level is the
%   X-point's or the limiter's, whichever the plasma touches first growing
%   from the axis. The equilibrium core's domain search does every step
%   (CRITPOINTS, REGIONMASK and a flood fill from the axis).
%
%   d has the fields axis ([R Z psi]), xpoints (k-by-3, [R Z psi], the one
%   that sets the level first), psi_boundary, limited (true when the limiter
%   sets the level), mask (the logical (nz-2)-by-(nr-2) interior mask,
%   regionmask's form), mask_int8 (the same as int8, the basis sets'),
%   points (nodes in the mask) and touches_box (the mask reaches the grid's
%   edge). An error with identifier eq:plasmaLost says when there is no
%   axis, no boundary or no domain.
%
%   See also eqfreeboundary, critpoints, regionmask.
if nargin < 3
  limiter = [];
end
if nargin < 4
  sense = 1;
end
d = eqcore('domain', g, F, limiter, sense);
end

%!test
%! ## Two saddles above and below a maximum: a diverted domain between them.
%! g = eqgrid ([0.3 1.7], [-1 1], 33, 33);
%! F = -2 * (g.R - 1).^2 - g.Z.^2 + g.Z.^4 / (2 * 0.5^2);
%! d = eqdomain (g, F);
%! assert (! d.limited);
%! assert (d.axis(1:2), [1 0], 1e-12);
%! assert (d.psi_boundary, -0.125, 1e-3);
%! assert (d.points, nnz (d.mask));

%!error <no magnetic axis> eqdomain (eqgrid ([0.3 1.7], [-1 1], 9, 9), zeros (9, 9))
