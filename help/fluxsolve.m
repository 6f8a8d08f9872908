function varargout = fluxsolve(varargin)
% FLUXSOLVE  Flux map on the (z, r) grid by block cyclic reduction.
%
%   F = fluxsolve(FB, JY, CX, CQ, CR, CS, CI, CO, DZ)
%
% Solves the five-point difference equations of a flux map on an nz-by-nr
% grid (rows along z, columns along r) from its boundary values and a source
% term, by Buneman's stabilised block cyclic reduction along z with one
% tridiagonal solve along r per reduced block. For every interior row i, the
% interior values x_i (columns 2 to nr-1) satisfy
%
%   M*x_i - x_{i-1} - x_{i+1} = 2*g_i,
%   g(i,j) = CX(j)*JY(i,j) + CI*F(i,1)*[j first interior column]
%                          + CO*F(i,nr)*[j last interior column],
%
% where M is an (nr-2)-by-(nr-2) tridiagonal matrix that the caller supplies
% already factored (CQ, CR, CS below).
%
% Inputs:
%   FB  double, 2*(nz+nr-2) elements: the boundary values in boundary order:
%       column 1 from top to bottom, then the top and bottom node of each
%       interior column in turn, then column nr from top to bottom.
%   JY  double, (nz-2)-by-(nr-2): the source on the interior nodes. Its size
%       fixes the grid: nz-1 must be a power of two, at least 4 (nz = 5, 9,
%       17, 33, ...), and nr at least 3.
%   CX  double, nr-2 elements: factor of the source, one per interior column.
%   CQ, CR, CS  double, (nr-2)*(nz-2) elements each, read as (nr-2)-by-(nz-2):
%       column l is the factor set of M - 2*cos(l*pi/(nz-1))*I. From the
%       sub-diagonal a, diagonal d and super-diagonal c of that matrix,
%       eliminate upward: e(n) = d(n); for k = n-1 down to 1,
%       u = c(k)/e(k+1), e(k) = d(k) - u*a(k+1); then CQ = 1./e, CR = -u
%       (last element unused) and CS(k) = -CQ(k)*a(k) (first element unused).
%   CI  numeric scalar: coupling of column 1 into the first interior column.
%   CO  numeric scalar: coupling of column nr into the last interior column.
%   DZ  numeric scalar: shift of the whole map along z, in grid steps, by a
%       first-order Taylor step (one-sided at the top and bottom rows; it
%       moves the boundary values too); 0 for none.
%
% Output:
%   F   double, nz-by-nr: the flux map. With DZ = 0 its boundary is FB
%       exactly. Singular or non-finite factors show up as Inf or NaN.
%
% Errors:
%   fluxsolve:nargin     not exactly 9 inputs
%   fluxsolve:inputType  FB, JY, CX, CQ, CR or CS not double; CI, CO or DZ
%                        not numeric
%   fluxsolve:inputSize  an input with the wrong number of elements, a
%                        non-scalar CI, CO or DZ, or a JY whose size is not
%                        a grid the reduction handles (2^K-1 rows with
%                        K >= 2, at least one column)
%   fluxsolve:nargout    more than one output requested
%   Sizes past 32 bits (2147483647) and counts that are not finite 32-bit
%   numbers after truncation are refused with their true value.
%
% FACTORSETS makes CQ, CR and CS from the three diagonals of M;
% FLUXOPERATOR makes every coefficient of the standard operator with the
% 1/r term on a uniform (z, r) grid, and BOUNDARYVECTOR the boundary order.
%
% Example (M = tridiag(-1, 4, -1), zero boundary, unit source, 9-by-5 grid):
%   nz = 9; nr = 5; n = nr - 2;
%   [CQ, CR, CS] = factorsets(-ones(n,1), 4*ones(n,1), -ones(n,1), nz);
%   F = fluxsolve(zeros(2*(nz+nr-2),1), ones(nz-2,n), ones(n,1), ...
%                 CQ, CR, CS, 1, 1, 0);
%   F(5, :)     % the middle row: [0 2.7078 3.5874 2.7078 0]
%
% See also fluxoperator, factorsets, boundaryvector, critpoints, regionmask,
% edgegrad, gridinterp.

% Runs only when the compiled module, which stands before this file on the
% path, is missing.
missingmodule(mfilename);
end

%!test
%! ## DZ = 1 moves a map linear in z onto the next row.
%! nz = 9;  nr = 4;  n = nr - 2;
%! [cq, cr, cs] = factorsets (zeros (n, 1), 2 * ones (n, 1), zeros (n, 1), nz);
%! L = (0:nz-1)' * [0.5 0.25 -1 2] + [1 2 3 4];
%! FB = [L(:,1); reshape(L([1 nz], 2:nr-1), [], 1); L(:,nr)];
%! F = fluxsolve (FB, ones (nz-2, n), zeros (n, 1), cq, cr, cs, 0, 0, 1);
%! assert (F, (1:nz)' * [0.5 0.25 -1 2] + [1 2 3 4], 1e-14);

%!error <fluxsolve expects exactly 1 output arguments but got 2 instead> [a, b] = fluxsolve (zeros(14,1), zeros(3,2), zeros(2,1), zeros(6,1), zeros(6,1), zeros(6,1), 0, 0, 0);

%!demo
%! ## The map of a uniform source between a zero boundary, on a 33-by-17
%! ## grid, with the operator from fluxoperator.
%! z = linspace (-1, 1, 33); r = linspace (0.5, 1.5, 17);
%! op = fluxoperator (z, r);
%! F = fluxsolve (zeros (2 * (33 + 17 - 2), 1), ones (31, 15), op.CX, op.CQ, ...
%!                op.CR, op.CS, op.CI, op.CO, 0);
%! contourf (r, z, F, 12); axis equal; colorbar;
%! xlabel ("r (m)"); ylabel ("z (m)");
%! title (sprintf ("fluxsolve: uniform source, zero boundary; max %.4f", max (F(:))));
