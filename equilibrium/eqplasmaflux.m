function [F, FB] = eqplasmaflux(g, J, order)
% EQPLASMAFLUX  The flux of a plasma current alone, with its own boundary values (von Hagenow).
%
%   [F, FB] = eqplasmaflux(g, J)
%   [F, FB] = eqplasmaflux(g, J, 4)
%
%   J (A/m^2 on the interior nodes of the EQGRID g) is solved with zero
%   boundary flux; EDGEGRAD gives its inward normal differences on the edge
%   (2h times the derivative), the boundary Green's matrix g.Gbb turns them
%   into the plasma's flux on the boundary FB, and J is solved again with
%   that boundary. With order 4 both solves are corrected (EQSOLVEFIXED) and
%   the normal differences are fourth-order one-sided ones.
%
%   See also eqgrid, eqsolvefixed, eqfreeboundary.
if nargin < 3
  order = 2;
end
F1 = eqsolvefixed(g, zeros(numel(g.bindex), 1), J, order);
if order == 4
  e = g.eindex; s = g.inward;
  d = (-25 * F1(e) + 48 * F1(e + s) - 36 * F1(e + 2 * s) + 16 * F1(e + 3 * s) - 3 * F1(e + 4 * s)) / 6;
  d = d(:);
else
  d = edgegrad(F1);
end
FB = g.Gbb * d;
F = eqsolvefixed(g, FB, J, order);
end

%!test
%! ## No current, no flux.
%! g = eqgrid ([0.5 1.5], [-1 1], 9, 9);
%! [F, FB] = eqplasmaflux (g, zeros (7, 7));
%! assert (all (F(:) == 0) && all (FB == 0));
