function e = eqreadgeqdsk(path)
% EQREADGEQDSK  Reads a G EQDSK file.
%
%   e = eqreadgeqdsk(path)
%
%   e has the file's own numbers (description, nw, nh, rdim, zdim, rcentr,
%   rleft, zmid, rmaxis, zmaxis, simag, sibry, bcentr, current, fpol, pres,
%   ffprim, pprime, qpsi, psirz (nw-by-nh, as written), rbbbs, zbbbs, rlim,
%   zlim) and psi, the map in the equilibrium core's sign (COCOS 7) and
%   orientation (nh-by-nw, z along the rows). A truncated or malformed file
%   is refused with the error eq:geqdsk naming the item and line.
%
%   See also eqwritegeqdsk.
e = eqcore('geqdsk_read', path);
end

%!error <eq:geqdsk|geqdsk> eqreadgeqdsk ("/nonexistent/file.geqdsk")
