## Points against half-planes and cones: both forms, messages, and the same
## bits in both hosts.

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

%!test
%! ## The same bits in both hosts, on both forms.
%! t = (0:4)' * 2 * pi / 5;
%! rx = 2 + 0.5 * cos (t); zx = 0.5 * sin (t); vrx = -cos (t); vzx = -sin (t);
%! [rg, zg] = meshgrid (linspace (1, 3, 13), linspace (-1, 1, 11));
%! rg(3, 4) = NaN;
%! for a = {0, [], 0.7, -0.3, single(2)}
%!   m = sidemask (rx, zx, vrx, vzx, a{1}, rg, zg);
%!   out = assert_hosts_agree ("sidemask", 1, rx, zx, vrx, vzx, a{1}, rg, zg);
%!   assert_same_bits (m, out{1});
%!   assert (any (m(:)) && ! all (m(:)));
%!   m = sidemask (rx, zx, vrx, vzx, a{1}, rg(1, :), zg(:, 1), 0);
%!   out = assert_hosts_agree ("sidemask", 1, rx, zx, vrx, vzx, a{1}, rg(1, :), zg(:, 1), 0);
%!   assert_same_bits (m, out{1});
%! endfor

%!test
%! x = [1; 2]; r = ones (2, 3); z = ones (3, 2); o = 0;
%! s = "sidemask expects ";
%! cases = {{x, x, x, x, o, r},          "sidemask:nargin",    [s "at least 7 arguments but got 6 instead"];
%!          {x, x, x, x, o, r, z, z, z}, "sidemask:nargin",    [s "at most 8 arguments but got 9 instead"];
%!          {int8(x), x, x, x, o, r, z}, "sidemask:inputType", [s "RX to be a double array but got int8 instead"];
%!          {x, [x; 3], x, x, o, r, z},  "sidemask:inputSize", [s "ZX to be an array of size nX(2) but got 3 instead"];
%!          {x, x, x, int32(x), o, r, z}, "sidemask:inputType", [s "VZX to be a double array but got int32 instead"];
%!          {x, x, x, x, true, r, z},    "sidemask:inputType", [s "A to be a numeric array but got logical instead"];
%!          {x, x, x, x, [1 2], r, z},   "sidemask:inputSize", [s "A to be a scalar or empty array"];
%!          {x, x, x, x, o, r, "abcdef"}, "sidemask:inputType", [s "Z to be a double array but got char instead"];
%!          {x, x, x, x, o, r, ones(5, 1)}, "sidemask:inputSize", [s "Z to be an array of size nr*nz(6) but got 5 instead when called with 7 arguments"]};
%! for k = 1:rows (cases)
%!   assert_error (@() sidemask (cases{k, 1}{:}), cases{k, 2}, cases{k, 3});
%!   [~, id, msg] = assert_hosts_agree ("sidemask", 1, cases{k, 1}{:});
%!   assert (! isempty (id));
%!   assert ({id, msg}, cases(k, 2:3));
%! endfor

## With a wrong Z and two outputs asked, the output count is reported.
%!error <sidemask expects exactly 1 output arguments but got 2 instead> [a, b] = sidemask (1, 1, 1, 1, 0, ones (2, 3), ones (5, 1));
