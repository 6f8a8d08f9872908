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
%   and cT hold 1 to 3 coefficients (default 1 each; cT not all zero). alpha_T
%   sets the plasma current ip (A, finite and non-zero); alpha_P the pressure
%   on axis P0 (Pa) or the poloidal beta B = 4 * integral(p dV) /
%   (mu0 ip^2 R_axis), each finite and >= 0 (neither: no pressure). The
%   equilibrium core checks them here and applies them (EQCURRENT); a
%   refusal is the error eq:input naming the culprit.
%
%   See also eqcurrent, eqfreeboundary, pairbasis.
p = struct('ip', ip, 'p_axis', [], 'beta_p', [], 'p_shape', 1, 'ff_shape', 1);
if mod(numel(varargin), 2) ~= 0
  error('eq:input', 'eqprofiles: options come as NAME, VALUE pairs');
end
for k = 1:2:numel(varargin)
  if ~ischar(varargin{k}) || ~isfield(p, varargin{k}) || strcmp(varargin{k}, 'ip')
    error('eq:input', 'eqprofiles: unknown option %s', num2str(varargin{k}));
  end
  p.(varargin{k}) = varargin{k + 1};
end
p.p_shape = p.p_shape(:); p.ff_shape = p.ff_shape(:);
eqcore('profiles', p);
end

%!error <p_axis or beta_p> eqprofiles (1e5, 'p_axis', 1, 'beta_p', 0.1)
%!error <unknown option> eqprofiles (1e5, 'pressure', 1)
