function [F, FB] = eqplasmaflux(g, J, order)
% EQPLASMAFLUX  The flux of a plasma current alone, with its own boundary values (von Hagenow).
%
%   [F, FB] = eqplasmaflux(g, J)
%   [F, FB] = eqplasmaflux(g, J, 4)
%
%   J (A/m^2 on the interior nodes of the EQGRID g) is solved with zero
%   boundary flux; its inward normal differences on the edge, through the
%   boundary Green's matrix g.Gbb, give the plasma's flux on the boundary
%   FB, and J is solved again with that boundary. With order 4 both solves
%   are corrected (EQSOLVEFIXED) and the normal differences are fourth-order
%   one-sided ones. The equilibrium core does every step.
%
%   See also eqgrid, eqsolvefixed, eqfreeboundary.
if nargin < 3
  order = 2;
end
[F, FB] = eqcore('plasma_flux', g, J, order);
end

%!test
%! ## No current, no flux.
%! g = eqgrid ([0.5 1.5], [-1 1], 9, 9);
%! [F, FB] = eqplasmaflux (g, zeros (7, 7));
%! assert (all (F(:) == 0) && all (FB == 0));
