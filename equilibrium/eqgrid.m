function g = eqgrid(rlim, zlim, nr, nz)
% EQGRID  The (z, r) grid of a free-boundary equilibrium: operator, boundary nodes, boundary Green's matrix.
%
%   g = eqgrid([rmin rmax], [zmin zmax], nr, nz)
%
%   A uniform grid of nz rows along z (nz-1 a power of two, at least 4) and
%   nr columns along r (at least 5) for the operator
%
%     d2psi/dz2 + d2psi/dr2 - (1/r) dpsi/dr = -mu0 r J
%
%   (psi in Wb/rad, J in A/m^2), factored once for FLUXSOLVE (the fields of
%   FLUXOPERATOR, with CX scaled by mu0). Besides them g holds:
%     R, Z        nz-by-nr coordinates of the nodes
%     bindex      linear indices of the boundary nodes in boundary order
%     eindex      the same without the four corners (EDGEGRAD's order)
%     inward      linear step one node inward from each edge node
%     nstep, elen the normal step and the length along the edge of each
%                 edge node
%     Gbb         the boundary Green's matrix: the plasma's flux at the
%                 boundary nodes from 2h times the inward normal derivative
%                 at the edge nodes of its zero-boundary solution (see
%                 EQPLASMAFLUX)
%
%   See also eqsolvefixed, eqplasmaflux, eqfreeboundary, fluxoperator.
if nz < 5 || bitand(nz - 1, nz - 2) ~= 0 || nr < 5 || ~(0 < rlim(1) && rlim(1) < rlim(2)) ...
   || ~(zlim(1) < zlim(2))
  error('fluxkernels:eqgrid', ['eqgrid: needs nz - 1 a power of two (nz >= 5), nr >= 5, ' ...
        '0 < rmin < rmax and zmin < zmax; got nz=%d, nr=%d'], nz, nr);
end
mu0 = 4e-7 * pi;
g = fluxoperator(linspace(zlim(1), zlim(2), nz), linspace(rlim(1), rlim(2), nr));
g.r = g.r'; g.z = g.z';
g.CX = (mu0 * g.dz^2 / 2) * g.r(2:nr-1)';
g.mu0 = mu0;
[g.R, g.Z] = meshgrid(g.r, g.z);

% The boundary order is BOUNDARYVECTOR's; EDGEGRAD's leaves out the corners.
g.bindex = boundaryvector(reshape(1:nz*nr, nz, nr))';
corners = [1, nz, (nr-1)*nz + 1, nr*nz];
g.eindex = g.bindex(~ismember(g.bindex, corners));
col = floor((g.eindex - 1) / nz);
row = mod(g.eindex - 1, nz);
side = col == 0 | col == nr - 1;
g.inward = nz * (col == 0) - nz * (col == nr - 1) + (~side) .* (1 - 2 * (row == nz - 1));
g.nstep = g.dr * side + g.dz * ~side;
g.elen = g.dz * side + g.dr * ~side;

% psi_p(x) = (1/mu0) * integral over the edge of G(x, x') (1/r') dpsi_1/dn_in dl'
% (Green's second identity; psi_1 vanishes on the edge), trapezoidal rule,
% with the corrected weight at the coincident node (see eqgreens).
rb = g.R(g.bindex)'; zb = g.Z(g.bindex)';
re = g.R(g.eindex); ze = g.Z(g.eindex);
same = rb == re & zb == ze;
G = eqgreens(rb, zb, re + same, ze);
[p, q] = find(same);
G(sub2ind(size(G), p, q)) = eqgreens('self', re(q), g.elen(q));
g.Gbb = G .* (g.elen ./ (mu0 * re .* 2 .* g.nstep));
end

%!test
%! ## The boundary order of the grid is BOUNDARYVECTOR's.
%! g = eqgrid ([0.5 1.5], [-1 1], 7, 9);
%! F = reshape (1:63, 9, 7);
%! assert (F(g.bindex)', boundaryvector (F));
%! assert (numel (g.eindex), numel (edgegrad (F)));
%! assert (size (g.Gbb), [numel(g.bindex), numel(g.eindex)]);

%!error <power of two> eqgrid ([0.5 1.5], [-1 1], 7, 10)
