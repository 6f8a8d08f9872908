function m = eqmachine(coils, limiter)
% EQMACHINE  A machine: coils of filaments with turns and current limits, and a limiter.
%
%   m = eqmachine(coils)
%   m = eqmachine(coils, limiter)
%
%   coils is a cell array with one row per coil:
%     {name, R, Z, dR, dZ, turns, Imin, Imax}
%   the rectangle of centre (R, Z) and sides dR, dZ (m) filled by about one
%   filament per 5 cm of side, which share the turns equally; the current of
%   a coil is the current of one turn (A), kept within [Imin, Imax].
%   limiter is an n-by-2 array of (R, Z) vertices of a closed outline the
%   plasma must stay within (default: none, the grid's box limits it).
%
%   m has the fields names, coils (a struct array), limiter, imin, imax and
%   the filaments fr, fz, turns and owner (the coil of each filament).
%
%   See also eqmachinegreens, eqfreeboundary.
if nargin < 2
  limiter = [];
end
if ~iscell(coils) || size(coils, 2) ~= 8 || isempty(coils)
  error('fluxkernels:eqmachine', 'eqmachine: coils must be a cell array of rows {name, R, Z, dR, dZ, turns, Imin, Imax}');
end
if ~isempty(limiter) && (size(limiter, 2) ~= 2 || size(limiter, 1) < 3)
  error('fluxkernels:eqmachine', 'eqmachine: the limiter must be an n-by-2 array of (R, Z) vertices, n >= 3');
end
nc = size(coils, 1);
m.names = coils(:, 1)';
m.coils = cell2struct(coils, {'name', 'r', 'z', 'dr', 'dz', 'turns', 'imin', 'imax'}, 2);
m.limiter = limiter;
m.imin = [coils{:, 7}]';
m.imax = [coils{:, 8}]';
m.fr = []; m.fz = []; m.turns = []; m.owner = [];
for k = 1:nc
  c = m.coils(k);
  nr = max(1, floor(c.dr / 0.05 + 0.5));
  nz = max(1, floor(c.dz / 0.05 + 0.5));
  fr = c.r + c.dr * (((0:nr-1) + 0.5) / nr - 0.5);
  fz = c.z + c.dz * (((0:nz-1) + 0.5) / nz - 0.5);
  [FR, FZ] = meshgrid(fr, fz);
  m.fr = [m.fr; FR(:)];
  m.fz = [m.fz; FZ(:)];
  m.turns = [m.turns; repmat(c.turns / numel(FR), numel(FR), 1)];
  m.owner = [m.owner; repmat(k, numel(FR), 1)];
end
end

%!test
%! m = eqmachine ({"A", 1, 0, 0.1, 0.2, 10, -1, 1; "B", 2, 1, 0, 0, 1, 0, Inf}, [0 0; 1 0; 1 1]);
%! assert (m.names, {"A", "B"});
%! assert (accumarray (m.owner, m.turns), [10; 1]);
%! assert ([m.imin, m.imax], [-1 1; 0 Inf]);

%!error <cell array of rows> eqmachine ({"A", 1, 0})
