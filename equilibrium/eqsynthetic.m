function d = eqsynthetic(g, machine, res, d, varargin)
% EQSYNTHETIC  What magnetic diagnostics read of an equilibrium, with uncertainties and optional noise.
%
%   d = eqsynthetic(g, machine, res, d)
%   d = eqsynthetic(..., 'sigma_rel', 0.01, 'noise', false, 'seed', 0)
%
%   res is an equilibrium on the grid g and machine (EQFREEBOUNDARY's
%   result, or EQRECONSTRUCT's rec.equilibrium: its J and currents are
%   read), d diagnostics from EQDIAGNOSTICS. Each diagnostic's value is what
%   the forward model gives (the coils' Green's functions and each interior
%   node's current J dR dZ as a filament), its sigma = sigma_rel *
%   max(|value|, 0.1 * the largest |value| of its kind); with noise true,
%   the value plus sigma times a standard normal deviate. The deviates come
%   from seed (a whole number from 0 to 2^53) through the core's SplitMix64
%   and Box-Muller, one per diagnostic in order: the same numbers as
%   Python's fluxkernels.equilibrium.synthetic with the same seed.
%
%   See also eqdiagnostics, eqreconstruct.
o = struct('sigma_rel', 0.01, 'noise', false, 'seed', 0);
if mod(numel(varargin), 2) ~= 0
  error('eq:input', 'eqsynthetic: options come as NAME, VALUE pairs');
end
for k = 1:2:numel(varargin)
  if ~ischar(varargin{k}) || ~isfield(o, varargin{k})
    error('eq:input', 'eqsynthetic: unknown option %s', num2str(varargin{k}));
  end
  o.(varargin{k}) = varargin{k + 1};
end
[v, s] = eqcore('synthetic', g, machine, d, res, o.sigma_rel, o.noise, o.seed);
for k = 1:numel(d)
  d(k).value = v(k);
  d(k).sigma = s(k);
end
end

%!test
%! ## The Rogowski coil reads the plasma current; a seed gives the same noise
%! ## each time, another seed other noise.
%! g = eqgrid ([0.3 1.8], [-1.2 1.2], 33, 33);
%! m = eqmachine ({"CS", 0.18, 0, 0.08, 1.6, 100, -2e4, 2e4; "PFO", 2.0, 0, 0.15, 0.2, 50, -2e4, 2e4},
%!                [0.45 -1; 1.6 -1; 1.6 1; 0.45 1]);
%! res = eqfreeboundary (g, m, struct ("isoflux", [1.33 0 0.67 0]), eqprofiles (1e5));
%! d = [eqdiagnostics("ring", m, 1.03, 0, 0.7, 1.15, 6), eqdiagnostics("rogowski")];
%! exact = eqsynthetic (g, m, res, d);
%! assert ([exact(end).value, exact(end).sigma], [1e5, 1e3], 1e-6);
%! a = eqsynthetic (g, m, res, d, "noise", true, "seed", 7);
%! b = eqsynthetic (g, m, res, d, "noise", true, "seed", 7);
%! c = eqsynthetic (g, m, res, d, "noise", true, "seed", 8);
%! assert ([a.value], [b.value]);
%! assert (all ([a.value] != [c.value]) && all ([a.sigma] == [exact.sigma]));
