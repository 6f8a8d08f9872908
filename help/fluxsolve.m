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
% Example (M = tridiag(-1, 4, -1), zero boundary, unit source, 9-by-5 grid):
%   nz = 9; nr = 5; n = nr - 2;
%   a = -ones(n,1); d = 4*ones(n,1); c = -ones(n,1);
%   CQ = zeros(n, nz-2); CR = CQ; CS = CQ;
%   for l = 1:nz-2
%     dl = d - 2*cos(l*pi/(nz-1)); e = dl(n); CQ(n,l) = 1/e;
%     for k = n-1:-1:1
%       u = c(k)/e; e = dl(k) - u*a(k+1); CQ(k,l) = 1/e; CR(k,l) = -u;
%     end
%     CS(2:n,l) = -CQ(2:n,l).*a(2:n);
%   end
%   F = fluxsolve(zeros(2*(nz+nr-2),1), ones(nz-2,n), ones(n,1), ...
%                 CQ, CR, CS, 1, 1, 0);
%
% See also critpoints, regionmask, edgegrad, gridinterp.
error('fluxkernels:missingModule', 'fluxsolve: the compiled module is missing; build the toolbox first (bash scripts/setup.sh) and add build/octave to the path');
