function d = eqdiagnostics(kind, varargin)
% EQDIAGNOSTICS  Magnetic diagnostics: flux loops, field probes, a Rogowski coil and coil currents.
%
%   d = eqdiagnostics('flux_loop', name, R, Z)
%   d = eqdiagnostics('probe', name, R, Z, [dir_r dir_z])
%   d = eqdiagnostics('rogowski')               (named 'Ip')
%   d = eqdiagnostics('rogowski', name)
%   d = eqdiagnostics('coil_current', coil)     (a coil's name in the machine)
%   d = eqdiagnostics('ring', machine, R0, Z0, a, b, n)
%   d = eqdiagnostics('ring', machine, R0, Z0, a, b, n, coil_currents)
%
%   A flux loop reads psi at (R, Z) (Wb/rad, the poloidal flux over 2 pi);
%   a probe the poloidal field at (R, Z) along the direction [dir_r dir_z]
%   (T; normalised by the core); the Rogowski coil the plasma current (A);
%   a coil current the current per turn of one coil (A). 'ring' gives n
%   flux loops (FL01, ...) and n probes (BP01, ..., measuring the field
%   along the ring) evenly around the ellipse of centre (R0, Z0) and
%   half-axes a (in R) and b (in Z), from the outboard midplane
%   counterclockwise, and a coil current for every coil of the machine
%   unless coil_currents is false (the same set as Python's
%   fluxkernels.equilibrium.ring).
%
%   d is a 1-by-N struct array with the fields kind, name, r, z, direction,
%   coil, value (NaN: missing) and sigma (0 until given; EQRECONSTRUCT
%   needs sigma > 0): concatenate sets with [d1, d2], fill value and sigma
%   from a discharge or with EQSYNTHETIC. The core checks every entry when
%   it reads them (eq:input naming the entry).
%
%   See also eqsynthetic, eqreconstruct, eqmachine.
switch kind
  case 'flux_loop'
    need(varargin, 3, kind);
    d = entry(kind, varargin{1}, varargin{2}, varargin{3}, [], '');
  case 'probe'
    need(varargin, 4, kind);
    d = entry(kind, varargin{1}, varargin{2}, varargin{3}, varargin{4}, '');
  case 'rogowski'
    name = 'Ip';
    if numel(varargin) > 1
      error('eq:input', 'eqdiagnostics: ''rogowski'' takes at most a name');
    elseif numel(varargin) == 1
      name = varargin{1};
    end
    d = entry(kind, name, 0, 0, [], '');
  case 'coil_current'
    need(varargin, 1, kind);
    d = entry(kind, varargin{1}, 0, 0, [], varargin{1});
  case 'ring'
    if numel(varargin) ~= 6 && numel(varargin) ~= 7
      error('eq:input', 'eqdiagnostics: ''ring'' takes machine, R0, Z0, a, b, n and optionally coil_currents');
    end
    coil_currents = numel(varargin) < 7 || varargin{7};
    ring = eqcore('ring', varargin{1:6}, coil_currents);   % the layout is the core's
    d = repmat(entry('flux_loop', '', 0, 0, [], ''), 1, numel(ring.name));
    for k = 1:numel(ring.name)
      switch ring.kind{k}
        case 'flux_loop'
          d(k) = entry('flux_loop', ring.name{k}, ring.r(k), ring.z(k), [], '');
        case 'probe'
          d(k) = entry('probe', ring.name{k}, ring.r(k), ring.z(k), [ring.dir_r(k), ring.dir_z(k)], '');
        otherwise
          d(k) = entry('coil_current', ring.name{k}, 0, 0, [], ring.name{k});
      end
    end
  otherwise
    error('eq:input', ['eqdiagnostics: kind must be ''flux_loop'', ''probe'', ''rogowski'', ' ...
                       '''coil_current'' or ''ring'', got %s'], num2str(kind));
end
end

function need(args, n, kind)
if numel(args) ~= n
  error('eq:input', 'eqdiagnostics: ''%s'' takes %d arguments after the kind, got %d', kind, n, numel(args));
end
end

function d = entry(kind, name, r, z, direction, coil)
d = struct('kind', kind, 'name', name, 'r', r, 'z', z, 'direction', direction, 'coil', coil, ...
           'value', NaN, 'sigma', 0);
end

%!test
%! m = eqmachine ({"A", 1.1, 1.4, 0.15, 0.15, 50, -2e4, 2e4; "B", 2.0, 0, 0.15, 0.2, 50, -2e4, 2e4});
%! d = eqdiagnostics ("ring", m, 1, 0, 0.5, 0.8, 4);
%! assert (numel (d), 10);
%! assert ({d([1 5 9 10]).kind}, {"flux_loop", "probe", "coil_current", "coil_current"});
%! assert ([d(2).r d(2).z], [1 0.8], 1e-15);
%! assert (d(6).direction, [-0.5 0], 1e-15);
%! d = [d, eqdiagnostics("rogowski")];
%! assert ({d(end).name, d(end).kind}, {"Ip", "rogowski"});
%! assert (numel (eqdiagnostics ("ring", m, 1, 0, 0.5, 0.8, 4, false)), 8);

%!error <kind must be> eqdiagnostics ("loop", "F", 1, 0)
%!error <'probe' takes 4 arguments> eqdiagnostics ("probe", "B", 1, 0)
