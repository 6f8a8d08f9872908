function cp = mapcritpoints(F, z, r, admit, dc)
% MAPCRITPOINTS  Extrema and saddles of a flux map on a uniform (z, r) grid, as a struct.
%
%   cp = mapcritpoints(F, z, r)
%   cp = mapcritpoints(F, z, r, ADMIT)
%   cp = mapcritpoints(F, z, r, ADMIT, DC)
%
%   Calls CRITPOINTS on the nz-by-nr map F with rows at the coordinates z and
%   columns at r (uniform steps), second differences scaled to second
%   derivatives, and gathers its thirteen results:
%
%   Rows are z: z must hold nz values and r nr values (z and r swapped are
%   refused, except on a square map, where the sizes cannot tell them
%   apart). Steps must be uniform and nonzero, and F, z and r free of NaN,
%   else the call is refused (mapcritpoints:inputSize, mapcritpoints:grid,
%   mapcritpoints:nan) before critpoints runs.
%
%     cp.extrema, cp.saddles   structs of column vectors, one element per
%                              point: z, r (refined position), psi (value
%                              of the local quadratic fit), and the second
%                              derivatives psi_zz, psi_rr and psi_zr
%     cp.complete              false when candidates were dropped because
%                              the working storage was full
%
%   ADMIT is the logical nz-by-nr mask of nodes that may be candidates
%   (default: all; see CONVERTMASK for the other mask forms) and DC the
%   cancellation radius squared in grid steps (default 2). On a map that is
%   symmetric about z = 0 the results are not exactly symmetric: critpoints'
%   triangulated stencil is not mirror-symmetric, so mirror-image points are
%   fitted from different neighbours (see help critpoints, "Symmetry").
%
%   Example
%     [z, r] = ndgrid(linspace(-2, 2, 41), linspace(-1.5, 1.5, 31));
%     cp = mapcritpoints((z.^2 - 1).^2 + r.^2, z(:, 1), r(1, :));
%     [cp.extrema.z, cp.extrema.r]     % the minima: [-0.995 0; 0.995 0]
%                                      % (a quadratic fit of a quartic)
%     [cp.saddles.z, cp.saddles.r]     % the saddle: [0 0]
%
%   See also critpoints, convertmask, regionmask.
[nz, nr] = size(F);
if ~ismatrix(F) || nz < 3 || nr < 3
  error('mapcritpoints:inputSize', 'mapcritpoints: F must be a map with at least 3 rows and 3 columns, got %s', sizetext(F));
end
if numel(z) == nr && numel(r) == nz && nz ~= nr
  error('mapcritpoints:inputSize', ['mapcritpoints: z has %d values and r %d, but F is %d-by-%d ' ...
        '(rows along z): z and r seem swapped'], numel(z), numel(r), nz, nr);
end
if numel(z) ~= nz
  error('mapcritpoints:inputSize', 'mapcritpoints: z must hold one value per row of F (%d), got %d', nz, numel(z));
end
if numel(r) ~= nr
  error('mapcritpoints:inputSize', 'mapcritpoints: r must hold one value per column of F (%d), got %d', nr, numel(r));
end
if any(isnan(F(:)))
  error('mapcritpoints:nan', 'mapcritpoints: F holds %d NaN values; extrema and saddles of such a map are not defined', nnz(isnan(F)));
end
uniformsteps(z, 'z');
uniformsteps(r, 'r');
if nargin < 4 || isempty(admit)
  admit = true(nz, nr);
end
if nargin < 5
  dc = 2;
end
dz = z(2) - z(1);
dr = r(2) - r(1);
out = cell(1, 13);
[out{:}] = critpoints(F, z, r, dc, dz, dr, 1 / dz, 1 / dr, logical(admit));
names = {'z', 'r', 'psi', 'psi_zz', 'psi_rr', 'psi_zr'};
cp.extrema = cell2struct(out(1:6), names, 2);
cp.saddles = cell2struct(out(7:12), names, 2);
cp.complete = out{13};
end

function uniformsteps(x, name)
% A grid coordinate: no NaN, equal nonzero steps (to rounding).
x = double(x(:));
d = diff(x);
if any(isnan(x))
  error('mapcritpoints:nan', 'mapcritpoints: %s holds NaN', name);
end
if d(1) == 0 || ~all(abs(d - d(1)) <= 1e-9 * abs(d(1)) + 4 * eps(max(abs(x))))
  error('mapcritpoints:grid', 'mapcritpoints: %s must be uniformly spaced with a nonzero step', name);
end
end

function t = sizetext(A)
t = sprintf('%d-by-', size(A));
t = t(1:end-4);
end

%!test
%! ## Two minima and a saddle of a double well, with the exact second
%! ## derivatives of the quartic at the minima (8 along z, 2 along r).
%! [z, r] = ndgrid (linspace (-2, 2, 41), linspace (-1.5, 1.5, 31));
%! cp = mapcritpoints ((z.^2 - 1).^2 + r.^2, z(:, 1), r(1, :));
%! assert ([cp.extrema.z, cp.extrema.r], [-1 0; 1 0], 0.01);   # quadratic fit of a quartic
%! assert ([cp.saddles.z, cp.saddles.r, cp.saddles.psi], [0 0 1], 1e-12);
%! assert (cp.extrema.psi_zz, [8; 8], 0.1);
%! assert (cp.extrema.psi_rr, [2; 2], 1e-12);
%! assert (cp.saddles.psi_zz < 0);
%! assert (cp.complete);

%!test
%! ## The admission mask and an empty result keep the struct's shape.
%! [z, r] = ndgrid (linspace (-2, 2, 41), linspace (-1.5, 1.5, 31));
%! admit = z > 0.5;
%! cp = mapcritpoints ((z.^2 - 1).^2 + r.^2, z(:, 1), r(1, :), admit, 0);
%! assert ([cp.extrema.z, cp.extrema.r], [1 0], 0.01);
%! assert (size (cp.saddles.z), [0 1]);
%! assert (fieldnames (cp.saddles), {"z"; "r"; "psi"; "psi_zz"; "psi_rr"; "psi_zr"});

%!test
%! ## Refused before critpoints runs: swapped coordinates (the sizes tell on
%! ## a map that is not square), wrong lengths, non-uniform steps, NaN.
%! [z, r] = ndgrid (linspace (-2, 2, 21), linspace (-1.5, 1.5, 11));
%! F = (z.^2 - 1).^2 + r.^2;
%! zc = z(:, 1); rc = r(1, :);
%! Fnan = F; Fnan(5, 5) = NaN;
%! bad = {
%!   {F, rc, zc},                 "mapcritpoints:inputSize", "z and r seem swapped";
%!   {F, zc(1:end-1), rc},        "mapcritpoints:inputSize", "z must hold one value per row of F \\(21\\), got 20";
%!   {F, zc, [rc 2]},             "mapcritpoints:inputSize", "r must hold one value per column of F \\(11\\), got 12";
%!   {F, zc, rc.^3},              "mapcritpoints:grid",      "r must be uniformly spaced";
%!   {F, zeros(21, 1), rc},       "mapcritpoints:grid",      "z must be uniformly spaced";
%!   {Fnan, zc, rc},              "mapcritpoints:nan",       "F holds 1 NaN values";
%!   {F, [zc(1:20); NaN], rc},    "mapcritpoints:nan",       "z holds NaN";
%!   {F(1:2, :), zc(1:2), rc},    "mapcritpoints:inputSize", "at least 3 rows and 3 columns, got 2-by-11";
%! };
%! for k = 1:rows (bad)
%!   try
%!     mapcritpoints (bad{k, 1}{:});
%!     error ("case %d was not refused", k);
%!   catch err
%!     assert (err.identifier, bad{k, 2});
%!     assert (! isempty (regexp (err.message, bad{k, 3}, "once")), err.message);
%!   end
%! end

%!test
%! ## On a square map only the lengths are checked: rows are z.
%! [z, r] = ndgrid (linspace (-2, 2, 21), linspace (-1, 1, 21));
%! cp = mapcritpoints ((z.^2 - 1).^2 + r.^2, z(:, 1), r(1, :));
%! assert (numel (cp.extrema.z), 2);
