function e = eqwritegeqdsk(path, g, machine, profiles, res, varargin)
% EQWRITEGEQDSK  Writes an equilibrium as a G EQDSK file.
%
%   e = eqwritegeqdsk(path, g, machine, profiles, res)
%   e = eqwritegeqdsk(..., 'fvac', F0)
%
%   The file holds res (from EQFREEBOUNDARY, solved on g and machine with
%   profiles) on its own grid: the header, the axis and boundary flux, the
%   field and current, fpol, pres, ffprim, pprime and qpsi on nr levels of
%   the normalised flux, psirz, the boundary and the limiter. G EQDSK files
%   are COCOS 1: psi, simag, sibry, pprime and ffprim are written negated
%   (EQREADGEQDSK turns them back). e is what was written (EQREADGEQDSK's
%   fields). F0 as EQPHYSICS takes it.
%
%   See also eqreadgeqdsk, eqphysics.
o = struct();
for k = 1:2:numel(varargin)
  if ~ischar(varargin{k}) || ~strcmp(varargin{k}, 'fvac')
    error('eq:input', 'eqwritegeqdsk: unknown option %s', num2str(varargin{k}));
  end
  o.fvac = varargin{k + 1};
end
e = eqcore('geqdsk_write', path, g, machine, profiles, res, o);
end

%!error <unknown option> eqwritegeqdsk ("g.eqdsk", [], [], [], [], "bogus", 1)
