function F = boundarymap(FB, nz, nr, F)
% BOUNDARYMAP  A map whose boundary holds a boundary vector (the inverse of BOUNDARYVECTOR).
%
%   F = boundarymap(FB, nz, nr)
%   F = boundarymap(FB, nz, nr, F0)
%
%   FB holds the 2*(nz+nr-2) boundary values of an nz-by-nr map in boundary
%   order (column 1 top to bottom, the first-row and last-row node of each
%   interior column, column nr top to bottom). F is the nz-by-nr map with
%   that boundary and a zero interior, or the interior of F0 when given.
%
%   Example
%     F = boundarymap(1:10, 4, 3)
%     % [1 5 7; 2 0 8; 3 0 9; 4 6 10]
%
%   See also boundaryvector, fluxsolve.
if nargin < 4
  F = zeros(nz, nr);
elseif ~isequal(size(F), [nz, nr])
  error('boundarymap:inputSize', 'boundarymap: F0 must be %d-by-%d', nz, nr);
end
if numel(FB) ~= 2 * (nz + nr - 2) || nz < 2 || nr < 2
  error('boundarymap:inputSize', 'boundarymap: FB must hold 2*(nz+nr-2) = %d values, got %d', 2 * (nz + nr - 2), numel(FB));
end
FB = FB(:);
F(:, 1) = FB(1:nz);
inner = reshape(FB(nz+1:end-nz), 2, nr - 2);
F(1, 2:nr-1) = inner(1, :);
F(nz, 2:nr-1) = inner(2, :);
F(:, nr) = FB(end-nz+1:end);
end

%!assert (boundarymap (1:10, 4, 3), [1 5 7; 2 0 8; 3 0 9; 4 6 10])

%!test
%! ## The interior of F0 is kept, the boundary replaced.
%! F0 = reshape (1:20, 4, 5);
%! F = boundarymap (zeros (14, 1), 4, 5, F0);
%! assert (F(2:3, 2:4), F0(2:3, 2:4));
%! assert (boundaryvector (F), zeros (14, 1));

%!error <must hold 2\*\(nz\+nr-2\) = 10 values, got 9> boundarymap (1:9, 4, 3)
%!error <must be 4-by-3> boundarymap (1:10, 4, 3, zeros (3))
