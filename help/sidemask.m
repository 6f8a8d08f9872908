function varargout = sidemask(varargin)
% SIDEMASK  Points on the admitted side of every one of a set of oriented lines or cones.
%
%   M = sidemask(RX, ZX, VRX, VZX, A, R, Z)
%   M = sidemask(RX, ZX, VRX, VZX, A, R, Z, G)
%
%   Reference k is the point (RX(k), ZX(k)) with the direction
%   (VRX(k), VZX(k)), not necessarily of unit length. With A = 0 (or empty)
%   it admits the closed half-plane its direction points into; with A > 0
%   the cone about the direction whose half-opening angle has tangent 1/A;
%   a negative A widens the half-plane by a wedge on either side. Exactly,
%   with (dr, dz) the point minus the reference point, the reference rejects
%   the point when 0 > dr*VRX + dz*VZX (A = 0), or when
%   |dr*VZX - dz*VRX|*A > dr*VRX + dz*VZX (other A). A NaN on either side
%   never rejects, so a NaN A admits every point. A point is admitted when no
%   reference rejects it; with no reference, every point is.
%
%   Inputs
%     RX, ZX    double, nX elements: the reference points.
%     VRX, VZX  double, nX elements: their directions.
%     A         numeric scalar, or empty for 0: the cone factor.
%     R, Z      double. With 7 inputs, the r and z coordinates of the
%               points, paired by position (the same element count). With 8
%               inputs, a list of nR r values and a list of nZ z values
%               spanning a grid.
%     G         anything: its presence selects the grid form; never read.
%
%   Output
%     M   logical. 7 inputs: the shape of R, M(p) for point (R(p), Z(p)).
%         8 inputs: nZ-by-nR, M(iz, ir) for (R(ir), Z(iz)), the orientation
%         of a flux map (rows along z).
%
%   Errors
%     sidemask:nargin     fewer than 7 or more than 8 inputs
%     sidemask:inputType  an input of the wrong class (G is not checked)
%     sidemask:inputSize  ZX, VRX or VZX without nX elements; A neither
%                         scalar nor empty; with 7 inputs, Z with another
%                         element count than R
%     sidemask:nargout    more than one output requested
%   Sizes past 32 bits (2147483647) and counts that are not finite 32-bit
%   numbers after truncation are refused with their true value.
%
%   Example
%     % Inside a 30-degree cone about +r from (1, 0), on a 21-by-11 grid.
%     M = sidemask(1, 0, 1, 0, 1/tan(pi/6), linspace(0, 2, 11), ...
%                  linspace(-1, 1, 21)', 'grid');
%     % M is 21-by-11 with 36 points inside the cone
%
%   See also regionmask, extents, critpoints.

% Runs only when the compiled module, which stands before this file on the
% path, is missing.
missingmodule(mfilename);
end

%!test
%! ## One reference at the origin pointing along +r.
%! r = [0 1 1 1 2 -1 0.5]; z = [0 0 1 1.5 -2 0 -3];
%! cases = {0,   [1 1 1 1 1 0 1];    # r >= 0, the line itself included
%!          [],  [1 1 1 1 1 0 1];    # empty A is A = 0
%!          1,   [1 1 1 0 1 0 0];    # |z| <= r
%!          NaN, [1 1 1 1 1 1 1];
%!          -1,  [1 1 1 1 1 0 1]};
%! for k = 1:rows (cases)
%!   m = sidemask (0, 0, 1, 0, cases{k, 1}, r, z);
%!   assert (islogical (m));
%!   assert (m, logical (cases{k, 2}));
%! endfor

%!test
%! ## Points keep R's shape; a grid is nZ by nR, element (iz, ir) for
%! ## (R(ir), Z(iz)). The eighth argument is never looked at.
%! assert (sidemask (0, 0, 1, 0, 0, [1 2 3; -1 -2 -3], zeros (3, 2)), logical ([1 1 1; 0 0 0]));
%! want = logical ([0 0 0; 1 0 0; 1 1 0; 1 1 1]);     # z >= r
%! assert (sidemask (0, 0, -1, 1, 0, [0 1 2], [-1; 0; 1; 2], {}), want);
%! assert (sidemask (0, 0, -1, 1, 0, [0 1 2], [-1; 0; 1; 2], "grid"), want);
%! assert (sidemask ([], [], [], [], 0, [0 1 2], [-1; 0; 1; 2], 1), true (4, 3));

## With a wrong Z and two outputs asked, the output count is reported.
%!error <sidemask expects exactly 1 output arguments but got 2 instead> [a, b] = sidemask (1, 1, 1, 1, 0, ones (2, 3), ones (5, 1));
