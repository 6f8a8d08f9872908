function m = eqmachine(coils, limiter, varargin)
% EQMACHINE  A machine: coils of filaments with turns and current limits, and a limiter.
%
%   m = eqmachine(coils)
%   m = eqmachine(coils, limiter)
%   m = eqmachine(coils, limiter, 'total_current_limit', L)
%
%   coils is either a cell array with one row per coil:
%     {name, R, Z, dR, dZ, turns, Imin, Imax}
%   the rectangle of centre (R, Z) and sides dR, dZ (m) filled by about one
%   filament per 5 cm of side, which share the turns equally; the current of
%   a coil is the current of one turn (A), kept within [Imin, Imax]
%   (+-Inf for none, Imin <= Imax);
%   or a struct array with the fields name, r, z, dr, dz, turns, imin, imax
%   as above and, each optional:
%     poly_r, poly_z  a polygon cross-section instead of the rectangle, its
%                     bounding box cut in cells of `spacing` m (default
%                     0.05) whose centres inside it carry the filaments
%     n_r, n_z        the rectangle's filaments along r and z (0: one per 5 cm)
%     circuit         coils with the same non-empty name share one current,
%     circuit_sign    each carrying circuit_sign (default 1) times it
%     fixed, current  held at `current` (A per turn), outside the fit
%   limiter is an n-by-2 array of (R, Z) vertices of a closed outline the
%   plasma must stay within (default: none, the grid's box limits it); it
%   must not cross itself. total_current_limit bounds the sum of
%   |turns * current| over the fitted coils (A; default Inf).
%
%   m has the fields names, coils (a struct array with every field above),
%   limiter, imin, imax, total_current_limit and, from the equilibrium core,
%   the filaments fr, fz, turns, radius (a filament is a round wire of that
%   radius) and owner (the coil of each filament), and circuit (the fitted
%   circuit of each coil, 0 when fixed) with circuit_names. Every value is
%   checked by the core: a refusal is the error eq:input naming the coil or
%   the limiter and the rule.
%
%   See also eqmachinegreens, eqfreeboundary.
if nargin < 2
  limiter = [];
end
if mod(numel(varargin), 2) ~= 0 || (numel(varargin) == 2 && ~strcmp(varargin{1}, 'total_current_limit')) ...
   || numel(varargin) > 2
  error('eq:input', 'eqmachine: the only option is ''total_current_limit'', L');
end
total = Inf;
if numel(varargin) == 2
  total = varargin{2};
end
fields = {'name', 'r', 'z', 'dr', 'dz', 'turns', 'imin', 'imax', 'poly_r', 'poly_z', 'spacing', ...
          'n_r', 'n_z', 'circuit', 'circuit_sign', 'fixed', 'current'};
defaults = {'', 0, 0, 0, 0, 1, -Inf, Inf, [], [], 0, 0, 0, '', 1, false, 0};
if iscell(coils)
  if size(coils, 2) ~= 8 || isempty(coils)
    error('eq:input', 'eqmachine: coils must be a cell array of rows {name, R, Z, dR, dZ, turns, Imin, Imax}');
  end
  coils = cell2struct(coils, fields(1:8), 2);
elseif ~isstruct(coils) || isempty(coils)
  error('eq:input', 'eqmachine: coils must be a cell array of rows or a struct array (see help eqmachine)');
end
coils = coils(:);
unknown = setdiff(fieldnames(coils), fields);
if ~isempty(unknown)
  error('eq:input', 'eqmachine: unknown coil field %s', unknown{1});
end
for k = 1:numel(fields)
  if ~isfield(coils, fields{k})
    [coils.(fields{k})] = deal(defaults{k});
  end
end
coils = orderfields(coils, fields);
if ~isempty(limiter) && (~isnumeric(limiter) || size(limiter, 2) ~= 2 || size(limiter, 1) < 3)
  error('eq:input', 'eqmachine: the limiter must be an n-by-2 array of (R, Z) vertices, n >= 3');
end
m.names = {coils.name};
m.coils = coils;
m.limiter = limiter;
m.imin = reshape([coils.imin], [], 1);
m.imax = reshape([coils.imax], [], 1);
m.total_current_limit = total;
info = eqcore('machine', m);
for f = fieldnames(info)'
  m.(f{1}) = info.(f{1});
end
end

%!test
%! m = eqmachine ({"A", 1, 0, 0.1, 0.2, 10, -1, 1; "B", 2, 1, 0, 0, 1, 0, Inf}, [0.1 0; 1 0; 1 1]);
%! assert (m.names, {"A", "B"});
%! assert (accumarray (m.owner, m.turns), [10; 1]);
%! assert ([m.imin, m.imax], [-1 1; 0 Inf]);

%!test
%! ## The struct form: a polygon coil, two coils in one circuit with opposite
%! ## signs, and a coil held at a fixed current outside the fit.
%! c = struct ("name", {"P", "U", "L", "F"}, "r", {0, 1, 1, 2}, "z", {0, 1, -1, 0}, ...
%!             "dr", {0, 0.1, 0.1, 0.1}, "dz", {0, 0.1, 0.1, 0.1}, "turns", 1, ...
%!             "poly_r", {[1.5 1.7 1.6], [], [], []}, "poly_z", {[0 0 0.2], [], [], []}, ...
%!             "circuit", {"", "UL", "UL", ""}, "circuit_sign", {1, 1, -1, 1}, ...
%!             "fixed", {false, false, false, true}, "current", {0, 0, 0, 5e3});
%! m = eqmachine (c);
%! assert (m.circuit', [1 2 2 0]);
%! assert (all (m.fr(m.owner == 1) > 1.5 & m.fr(m.owner == 1) < 1.7));

%!error <cell array of rows> eqmachine ({"A", 1, 0})
