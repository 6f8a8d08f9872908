function g = eqgrid(rlim, zlim, nr, nz)
% EQGRID  The (z, r) grid of a free-boundary equilibrium: operator, boundary nodes, boundary Green's matrix.
%
%   g = eqgrid([rmin rmax], [zmin zmax], nr, nz)
%
%   A uniform grid of nz rows along z (nz-1 a power of two, 5 <= nz <= 4097)
%   and nr columns along r (5 <= nr <= 4097), whole numbers, for the operator
%
%     d2psi/dz2 + d2psi/dr2 - (1/r) dpsi/dr = -mu0 r J
%
%   (psi in Wb/rad, J in A/m^2), made by the equilibrium core (the eqcore
%   gateway). g holds:
%     given       [rmin rmax zmin zmax nr nz], what every other eq* function
%                 reads from g (the core keeps the set-up made from it)
%     r, z        node coordinates (rows), as linspace gives them; dr, dz
%     R, Z        nz-by-nr coordinates of the nodes
%     mu0         the magnetic constant
%     bindex      linear indices of the boundary nodes in boundary order
%     eindex      the same without the four corners (EDGEGRAD's order)
%     inward      linear step one node inward from each edge node
%     nstep, elen the normal step and the length along the edge of each
%                 edge node
%     Gbb         the boundary Green's matrix: the plasma's flux at the
%                 boundary nodes per unit inward normal difference at the
%                 edge nodes of its zero-boundary solution (see EQPLASMAFLUX)
%     CQ, CR, CS, CX, CI, CO  FLUXSOLVE's factored operator (CX scaled by mu0)
%   A grid outside these rules, not finite, or with fractional sizes is
%   refused with the error eq:input naming the culprit.
%
%   See also eqsolvefixed, eqplasmaflux, eqfreeboundary, fluxsolve.
if nargin ~= 4
  error('eq:input', 'eqgrid: takes [rmin rmax], [zmin zmax], nr and nz');
end
g = eqcore('grid', rlim, zlim, nr, nz);
[g.R, g.Z] = meshgrid(g.r, g.z);
end

%!test
%! ## The boundary order of the grid is BOUNDARYVECTOR's.
%! g = eqgrid ([0.5 1.5], [-1 1], 7, 9);
%! F = reshape (1:63, 9, 7);
%! assert (F(g.bindex)', boundaryvector (F));
%! assert (numel (g.eindex), numel (edgegrad (F)));
%! assert (size (g.Gbb), [numel(g.bindex), numel(g.eindex)]);

%!error <power of two> eqgrid ([0.5 1.5], [-1 1], 7, 10)
