function h = plotfluxmap(z, r, F, psi_axis, psi_boundary, varargin)
% PLOTFLUXMAP  Picture of a flux map: normalised flux in the domain, its boundary, axis and saddles.
%
%   h = plotfluxmap(z, r, F, PSI_AXIS, PSI_BOUNDARY)
%   h = plotfluxmap(..., NAME, VALUE, ...)
%
%   Draws the nz-by-nr map F (rows at z, columns at r) as contours of the
%   normalised flux x = (F - PSI_AXIS)/(PSI_BOUNDARY - PSI_AXIS), 0 on the
%   axis and 1 on the boundary, inside the domain; the domain boundary as
%   the contour of F at PSI_BOUNDARY (smooth, through the saddles that
%   bound it); the axis and the saddles as markers with a legend; a colour
%   bar, and r and z axes in the given unit. Works with any graphics toolkit
%   and draws into the current axes (or PARENT); hidden figures print too.
%
%   Options
%     'mask'     the domain: a logical mask in 'grid' or 'interior' form
%                (see CONVERTMASK), e.g. regionmask's result; default: the
%                nodes with x in [0, 1].
%     'axis'     [z r] of the axis; 'saddles' k-by-2 [z r] of the saddles.
%     'filled'   true (default) for filled contours, false for lines.
%     'levels'   number of bands between axis and boundary (default 10).
%     'units'    unit of z and r for the labels (default 'm').
%     'parent'   axes to draw into.
%
%   h is a struct of graphics handles: contours, boundary, axis, saddles,
%   colorbar, legend (empty where nothing was drawn).
%
%   Example
%     [r, z] = deal(linspace(0.5, 1.5, 41), linspace(-1, 1, 41)');
%     F = (r - 1).^2 + z.^2 / 2;                 % a minimum at (z, r) = (0, 1)
%     figure('visible', 'off');
%     h = plotfluxmap(z, r, F, 0, 0.09, 'axis', [0 1]);
%     print(gcf, 'map.png', '-dpng');           % the domain is the ellipse F < 0.09
%
%   See also mapcritpoints, regionmask, convertmask.
opt = struct('mask', [], 'axis', zeros(0, 2), 'saddles', zeros(0, 2), ...
             'filled', true, 'levels', 10, 'units', 'm', 'parent', []);
if mod(numel(varargin), 2) ~= 0
  error('plotfluxmap:option', 'plotfluxmap: options come as NAME, VALUE pairs');
end
for k = 1:2:numel(varargin)
  name = lower(varargin{k});
  if ~ischar(name) || ~isfield(opt, name)
    error('plotfluxmap:option', 'plotfluxmap: unknown option ''%s''', num2str(varargin{k}));
  end
  opt.(name) = varargin{k+1};
end
z = z(:); r = r(:).';
[nz, nr] = size(F);
if numel(z) ~= nz || numel(r) ~= nr
  error('plotfluxmap:inputSize', 'plotfluxmap: F must be numel(z)-by-numel(r), %d-by-%d, got %d-by-%d', numel(z), numel(r), nz, nr);
end
x = (F - psi_axis) / (psi_boundary - psi_axis);
if isempty(opt.mask)
  inside = x >= 0 & x <= 1;
elseif isequal(size(opt.mask), [nz, nr])
  inside = logical(opt.mask);
else
  inside = convertmask(opt.mask, 'interior', 'grid');
end
% Drawn as -x, everything outside the domain below the lowest level: contour
% fills leave that unfilled in every toolkit (NaN holes do not). Nodes
% beyond the boundary keep their own value, so the fill ends on the smooth
% level line; only nodes below the level that the mask excludes (beyond the
% saddles) are pushed down.
v = -x;
v(~inside & x <= 1) = -2;

ax = opt.parent;
if isempty(ax)
  ax = gca;
end
held = ishold(ax);
levels = linspace(-1, 0, opt.levels + 1);
if opt.filled
  [~, h.contours] = contourf(ax, r, z, v, levels);
else
  [~, h.contours] = contour(ax, r, z, v, levels);
end
hold(ax, 'on');
caxis(ax, [-1 0]);
% The boundary drawn from the map itself, not from the mask's staircase.
contour(ax, r, z, F, [psi_boundary psi_boundary], 'k-', 'linewidth', 2);
h.boundary = plot(ax, NaN, NaN, 'k-', 'linewidth', 2);   % legend entry
items = h.boundary;
labels = {sprintf('boundary, psi = %.4g', psi_boundary)};
h.axis = [];
if ~isempty(opt.axis)
  h.axis = plot(ax, opt.axis(:, 2), opt.axis(:, 1), 'r+', 'markersize', 12, 'linewidth', 2);
  items(end+1) = h.axis;
  labels{end+1} = sprintf('axis, psi = %.4g', psi_axis);
end
h.saddles = [];
if ~isempty(opt.saddles)
  h.saddles = plot(ax, opt.saddles(:, 2), opt.saddles(:, 1), 'bx', 'markersize', 12, 'linewidth', 2);
  items(end+1) = h.saddles;
  labels{end+1} = 'saddle points';
end
if ~held
  hold(ax, 'off');
end
axis(ax, 'equal');
axis(ax, [min(r) max(r) min(z) max(z)]);
xlabel(ax, sprintf('r (%s)', opt.units));
ylabel(ax, sprintf('z (%s)', opt.units));
h.colorbar = colorbar(ax);
ticks = linspace(-1, 0, 6);
labels_cb = cellstr(num2str(abs(ticks(:)), '%.1f'));
if exist('OCTAVE_VERSION', 'builtin')
  set(h.colorbar, 'ytick', ticks, 'yticklabel', labels_cb);
else
  set(h.colorbar, 'Ticks', ticks, 'TickLabels', labels_cb);
end
ylabel(h.colorbar, 'normalised flux: 0 axis, 1 boundary');
h.legend = legend(items, labels, 'location', 'northeast');
end

%!test
%! ## A hidden figure with every part: contours, boundary, axis, saddles,
%! ## colour bar and legend, printed to a file.
%! r = linspace (0.5, 1.5, 33); z = linspace (-1, 1, 33)';
%! F = (r - 1).^2 + z.^2 .* (1 - z.^2);      # saddles at z = +-1/sqrt(2)
%! fig = figure ("visible", "off");
%! unwind_protect
%!   h = plotfluxmap (z, r, F, 0, 0.25, "axis", [0 1], ...
%!                    "saddles", [-1 1; 1 1] .* [1/sqrt(2) 1], "units", "cm");
%!   assert (numel (get (h.legend, "string")), 3);
%!   assert (get (get (gca, "xlabel"), "string"), "r (cm)");
%!   assert (ishghandle (h.colorbar));
%!   assert (get (h.saddles, "xdata"), [1 1]);
%!   assert (get (h.colorbar, "yticklabel")([1 end]), {"1.0"; "0.0"});
%!   png = [tempname() ".png"];
%!   print (fig, png, "-dpng");
%!   assert (exist (png, "file"), 2);
%!   delete (png);
%! unwind_protect_cleanup
%!   close (fig);
%! end_unwind_protect

%!test
%! ## Line contours and an interior mask; no markers, so a one-entry legend.
%! r = linspace (0.5, 1.5, 17); z = linspace (-1, 1, 17)';
%! F = (r - 1).^2 + z.^2;
%! fig = figure ("visible", "off");
%! unwind_protect
%!   h = plotfluxmap (z, r, F, 0, 0.2, "mask", F(2:end-1, 2:end-1) < 0.2, "filled", false);
%!   assert (isempty (h.axis) && isempty (h.saddles));
%!   assert (numel (cellstr (get (h.legend, "string"))), 1);
%! unwind_protect_cleanup
%!   close (fig);
%! end_unwind_protect

%!error <unknown option 'colour'> plotfluxmap (1:3, 1:3, magic (3), 0, 1, "colour", 1)
%!error <must be numel\(z\)-by-numel\(r\)> plotfluxmap (1:3, 1:4, magic (3), 0, 1)
