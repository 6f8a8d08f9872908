function M = convertmask(M, from, to)
% CONVERTMASK  A domain mask from one of the forms the modules take to another.
%
%   M2 = convertmask(M, FROM, TO)
%
%   The forms (nz-by-nr being the map's size, nzy = nz-2, nry = nr-2):
%     'grid'      logical nz-by-nr over the whole map: CRITPOINTS' LXY,
%                 EXTENTS' L; boundary nodes included.
%     'interior'  logical nzy-by-nry over the interior nodes: REGIONMASK's
%                 result and its OXY.
%     'basis'     int8 nzy-by-nry, nonzero inside: the domain mask of
%                 TRIBASIS and PAIRBASIS (mode 1).
%   'grid' to an interior form drops the boundary nodes; an interior form to
%   'grid' adds a false boundary. Any nonzero value counts as inside.
%
%   Example
%     inside = regionmask(magic(5), 12, 1, true(3));   % 3-by-3 logical
%     q1 = convertmask(inside, 'interior', 'basis');    % int8, for pairbasis
%     L = convertmask(inside, 'interior', 'grid');      % 5-by-5, for critpoints
%     nnz(L) == nnz(inside)                             % true
%
%   See also regionmask, critpoints, pairbasis, tribasis, extents.
forms = {'grid', 'interior', 'basis'};
if ~ischar(from) || ~ischar(to) || ~any(strcmp(from, forms)) || ~any(strcmp(to, forms))
  error('convertmask:form', 'convertmask: FROM and TO must each be ''grid'', ''interior'' or ''basis''');
end
if ~ismatrix(M)
  error('convertmask:inputSize', 'convertmask: M must be a matrix');
end
M = M ~= 0;
if strcmp(from, 'grid')
  if any(size(M) < 2)
    error('convertmask:inputSize', 'convertmask: a grid mask needs at least 2 rows and 2 columns');
  end
  if ~strcmp(to, 'grid')
    M = M(2:end-1, 2:end-1);
  end
elseif strcmp(to, 'grid')
  G = false(size(M) + 2);
  G(2:end-1, 2:end-1) = M;
  M = G;
end
if strcmp(to, 'basis')
  M = int8(M);
end
end

%!test
%! ## Every pair of forms, on one mask.
%! inner = logical ([1 0; 1 1; 0 1]);
%! grid = false (5, 4); grid(2:4, 2:3) = inner;
%! forms = {"grid", grid; "interior", inner; "basis", int8(inner)};
%! for i = 1:3
%!   for j = 1:3
%!     assert (convertmask (forms{i, 2}, forms{i, 1}, forms{j, 1}), forms{j, 2});
%!   end
%! end

%!test
%! ## The forms connect the modules: regionmask's result admits the same
%! ## nodes in pairbasis and, as a grid, bounds the same box in extents.
%! F = magic (6);
%! inside = regionmask (F, 15, 1, true (4));
%! [G, S] = pairbasis (1, [1 0], F, 0, 1, convertmask (inside, "interior", "basis"), ones (4, 1), ones (4, 1));
%! assert (find (G(:, 1)), find (inside & F(2:5, 2:5) != 1));
%! b = extents (convertmask (inside, "interior", "grid"), 1:6, 1:6);
%! [i, j] = find (inside);
%! assert (b, [min(i), min(j), max(i), max(j)] + 1);

%!error <must each be 'grid'> convertmask (true (3), "grid", "full")
%!error <at least 2 rows> convertmask (true (1, 3), "grid", "interior")
