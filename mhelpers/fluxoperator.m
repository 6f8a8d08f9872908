function op = fluxoperator(z, r)
% FLUXOPERATOR  The standard five-point flux operator on a uniform (z, r) grid, ready for FLUXSOLVE.
%
%   op = fluxoperator(z, r)
%   F = fluxsolve(FB, J, op.CX, op.CQ, op.CR, op.CS, op.CI, op.CO, 0)
%
%   Discretises  d2psi/dz2 + d2psi/dr2 - (1/r) dpsi/dr = -r*J  with central
%   differences on the grid of the nz row coordinates z and nr column
%   coordinates r (both uniformly spaced, r > 0, nz-1 a power of two, at
%   least 4; nr >= 3; a grid that breaks these, or holds NaN, is refused with
%   fluxoperator:grid or fluxoperator:inputSize naming the coordinate).
%   Multiplied by -dz^2 the equation of interior row i is
%
%     M*x_i - x_{i-1} - x_{i+1} = dz^2 * r .* J(i, :)
%
%   with M tridiagonal: diagonal 2 + 2*alpha, alpha = (dz/dr)^2, and
%   -alpha*(1 +- dr/(2r)) towards the inner and outer column. The fields
%   are what fluxsolve takes for that operator:
%
%     CQ, CR, CS  (nr-2)-by-(nz-2) factor sets (see FACTORSETS)
%     CX          (nr-2)-by-1 source scaling dz^2*r/2 (fluxsolve doubles it)
%     CI, CO      couplings of the first and last column: half the inner
%                 coefficient of the first, the outer of the last interior
%                 column, with their signs reversed
%     z, r        the coordinates as columns, dz and dr their steps,
%                 nz and nr their counts.
%
%   Units are the caller's: with z and r in metres and J a current density
%   in A/m^2, psi comes out in the units of mu0*J*r^2, so multiply J by mu0
%   for webers per radian.
%
%   Example
%     op = fluxoperator(linspace(-1, 1, 17), linspace(0.5, 1.5, 9));
%     F = fluxsolve(zeros(2*(17+9-2), 1), ones(15, 7), op.CX, op.CQ, ...
%                   op.CR, op.CS, op.CI, op.CO, 0);
%     max(F(:))     % 0.108 (to 3 digits): a positive source lifts the interior
%
%   See also factorsets, boundaryvector, fluxsolve.
z = z(:); r = r(:);
nz = numel(z); nr = numel(r);
if nz < 5 || nr < 3
  error('fluxoperator:inputSize', 'fluxoperator: needs at least 5 z and 3 r coordinates, got %d and %d', nz, nr);
end
dz = uniformstep(z, 'z');
dr = uniformstep(r, 'r');
if ~all(r > 0)
  error('fluxoperator:grid', 'fluxoperator: r must be positive (the operator divides by r), got min(r) = %g', min(r));
end
ri = r(2:nr-1);
alpha = (dz / dr)^2;
inner = -alpha * (1 + dr ./ (2 * ri));   % coefficient of column j-1
outer = -alpha * (1 - dr ./ (2 * ri));   % coefficient of column j+1
[CQ, CR, CS] = factorsets(inner, (2 + 2 * alpha) * ones(nr - 2, 1), outer, nz);
op = struct('CQ', CQ, 'CR', CR, 'CS', CS, 'CX', dz^2 * ri / 2, ...
            'CI', -inner(1) / 2, 'CO', -outer(end) / 2, ...
            'z', z, 'r', r, 'dz', dz, 'dr', dr, 'nz', nz, 'nr', nr);
end

function d = uniformstep(x, name)
% The step of a grid coordinate: no NaN, equal nonzero steps (to rounding).
d = x(2) - x(1);
if any(isnan(x))
  error('fluxoperator:grid', 'fluxoperator: %s holds NaN', name);
end
if d == 0 || ~all(abs(diff(x) - d) <= 1e-9 * abs(d) + 4 * eps(max(abs(x))))
  error('fluxoperator:grid', 'fluxoperator: %s must be uniformly spaced with a nonzero step', name);
end
end

%!test
%! ## The operator of r^2*z^2 is 2r^2 + 2z^2 - 2z^2 = 2r^2, so J = -2r;
%! ## a map quadratic in z and r makes the five-point form exact.
%! z = linspace (-1, 1, 17); r = linspace (0.5, 2, 11);
%! op = fluxoperator (z, r);
%! [R, Z] = meshgrid (r, z);
%! P = R.^2 .* Z.^2;
%! J = -2 * R(2:end-1, 2:end-1);
%! F = fluxsolve (boundaryvector (P), J, op.CX, op.CQ, op.CR, op.CS, op.CI, op.CO, 0);
%! assert (F, P, 1e-12);

%!test
%! ## A map with a term in r^4 is not exact on the grid but converges at
%! ## second order: halving both steps divides the error by four.
%! err = zeros (1, 2);
%! for k = 1:2
%!   n = 2^(k + 3) + 1;
%!   z = linspace (-1, 1, n); r = linspace (0.5, 1.5, n);
%!   op = fluxoperator (z, r);
%!   [R, Z] = meshgrid (r, z);
%!   P = R.^4 + Z.^2 .* R.^2;          # operator: 8r^2 + 2r^2 + 2z^2 - 2z^2
%!   J = -10 * R(2:end-1, 2:end-1);
%!   F = fluxsolve (boundaryvector (P), J, op.CX, op.CQ, op.CR, op.CS, op.CI, op.CO, 0);
%!   err(k) = max (abs (F(:) - P(:)));
%! end
%! assert (err(1) / err(2) > 3.5 && err(1) / err(2) < 4.5);

%!error <at least 5 z and 3 r> fluxoperator (1:4, 1:3)
%!test
%! ## Grids the operator cannot take are refused, naming the coordinate.
%! z = linspace (-1, 1, 9);
%! bad = {
%!   {z, [0.5 0.6 0.8 1]},           "r must be uniformly spaced";
%!   {[0 1 2 4 5], 1:3},             "z must be uniformly spaced";
%!   {z, linspace(-1, 1, 5)},        "r must be positive";
%!   {z, linspace(0, 1, 5)},         "r must be positive";
%!   {[0 1 2 NaN 4], 1:3},           "z holds NaN";
%!   {z, [1 NaN 3]},                 "r holds NaN";
%!   {z, [2 1 0.5]},                 "r must be uniformly spaced";
%! };
%! for k = 1:rows (bad)
%!   try
%!     fluxoperator (bad{k, 1}{:});
%!     error ("case %d was not refused", k);
%!   catch err
%!     assert (err.identifier, "fluxoperator:grid");
%!     assert (! isempty (strfind (err.message, bad{k, 2})), err.message);
%!   end
%! end
