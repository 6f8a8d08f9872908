function FB = boundaryvector(F)
% BOUNDARYVECTOR  The boundary values of a map in boundary order, as FLUXSOLVE takes them.
%
%   FB = boundaryvector(F)
%
%   F is an nz-by-nr map (rows along z, columns along r, nz, nr >= 2). FB is
%   the 2*(nz+nr-2)-by-1 column of its boundary nodes in boundary order:
%   column 1 from top to bottom, then the first-row and the last-row node of
%   each interior column in turn, then column nr from top to bottom. EDGEGRAD
%   lists its results in the same order without the four corners.
%
%   Example
%     FB = boundaryvector(reshape(1:12, 4, 3))'
%     % 1 2 3 4 5 8 9 10 11 12
%
%   See also boundarymap, fluxsolve, edgegrad.
[nz, nr] = size(F);
if ~ismatrix(F) || nz < 2 || nr < 2
  error('boundaryvector:inputSize', 'boundaryvector: F must be a matrix with at least 2 rows and 2 columns');
end
inner = [F(1, 2:nr-1); F(nz, 2:nr-1)];
FB = [F(:, 1); inner(:); F(:, nr)];
end

%!assert (boundaryvector (reshape (1:12, 4, 3)), [1 2 3 4 5 8 9 10 11 12]')
%!assert (boundaryvector ([1 2; 3 4]), [1 3 2 4]')

%!test
%! ## The round trip through boundarymap keeps the boundary and zeroes the
%! ## interior; EDGEGRAD lists the same nodes without the corners.
%! F = magic (6)(1:5, :);
%! FB = boundaryvector (F);
%! assert (numel (FB), 2 * (5 + 6 - 2));
%! G = boundarymap (FB, 5, 6);
%! assert (G([1 end], :), F([1 end], :));
%! assert (G(:, [1 end]), F(:, [1 end]));
%! assert (G(2:4, 2:5), zeros (3, 4));
%! assert (numel (edgegrad (F)), numel (FB) - 4);

%!error <at least 2 rows> boundaryvector (1:5)
