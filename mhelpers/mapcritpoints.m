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
