## sidemask: the same bits in Octave and the substitute MATLAB host, and the
## exact messages; its other tests ship with it in help/sidemask.m.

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
