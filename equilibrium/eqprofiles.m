function p = eqprofiles(ip, varargin)
% EQPROFILES  Current profiles from PAIRBASIS, scaled to a plasma current and a pressure.
%
%   p = eqprofiles(ip)
%   p = eqprofiles(ip, 'beta_p', B, 'p_shape', cP, 'ff_shape', cT)
%   p = eqprofiles(ip, 'p_axis', P0, ...)
%
%   The toroidal current density is J = r p'(psi) + FF'(psi)/(mu0 r) with,
%   in the normalised flux x = (psi - psi_axis)/(psi_boundary - psi_axis),
%
%     p'  = alpha_P * sum_k cP(k) f_k(x),   FF' = alpha_T * sum_k cT(k) f_k(x),
%
%   f_k being PAIRBASIS's functions (x - 1, x(x - 1), (2x - 1)x(x - 1)); cP
%   and cT hold 1 to 3 coefficients (default 1 each). alpha_T sets the
%   plasma current ip (A); alpha_P the pressure on axis P0 (Pa) or the
%   poloidal beta B = 4 * integral(p dV) / (mu0 ip^2 R_axis) (neither: no
%   pressure). EQCURRENT applies them to a map and its domain.
%
%   See also eqcurrent, eqfreeboundary, pairbasis.
p = struct('ip', ip, 'p_axis', [], 'beta_p', [], 'p_shape', 1, 'ff_shape', 1);
for k = 1:2:numel(varargin)
  if ~isfield(p, varargin{k}) || strcmp(varargin{k}, 'ip')
    error('fluxkernels:eqprofiles', 'eqprofiles: unknown option %s', varargin{k});
  end
  p.(varargin{k}) = varargin{k + 1};
end
p.p_shape = p.p_shape(:); p.ff_shape = p.ff_shape(:);
if ~isempty(p.p_axis) && ~isempty(p.beta_p)
  error('fluxkernels:eqprofiles', 'eqprofiles: give p_axis or beta_p, not both');
end
if numel(p.p_shape) < 1 || numel(p.p_shape) > 3 || numel(p.ff_shape) < 1 || numel(p.ff_shape) > 3
  error('fluxkernels:eqprofiles', 'eqprofiles: p_shape and ff_shape take 1 to 3 coefficients each');
end
if ~isfinite(ip) || ip == 0
  error('fluxkernels:eqprofiles', 'eqprofiles: the plasma current must be finite and non-zero');
end
p.par = [numel(p.p_shape), numel(p.ff_shape)];
end

%!error <p_axis or beta_p> eqprofiles (1e5, 'p_axis', 1, 'beta_p', 0.1)
%!error <unknown option> eqprofiles (1e5, 'pressure', 1)
