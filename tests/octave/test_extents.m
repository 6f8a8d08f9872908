## extents: the same bits in Octave and the substitute MATLAB host, and the
## exact messages; its other tests ship with it in help/extents.m.

%!test
%! ## Both hosts give the same bits.
%! L = rand (9, 7) > 0.6;  L(1) = true;
%! X = randn (9, 1);  X(1) = NaN;  Y = randn (1, 7);  Y(3) = -0;
%! out = assert_hosts_agree ("extents", 1, L, X, Y);

%!test
%! e = "extents expects ";
%! assert_error (@() extents (true), "extents:nargin", [e "exactly 3 arguments but got 1 instead"]);
%! assert_error (@() extents ([0 1], 1, [1 2]), "extents:inputType", [e "L to be a logical array but got double instead"]);
%! assert_error (@() extents (true (2, 3), [1 2 3], 1:3), "extents:inputSize", [e "X to be an array of size nx(2) but got 3 instead"]);
%! assert_error (@() extents (true (2, 3), [1 2], int32 (1:3)), "extents:inputType", [e "Y to be a double array but got int32 instead"]);
%! [~, id, msg] = assert_hosts_agree ("extents", 1, true (2, 3), [1 2], 1:2);
%! ok = isempty (id);
%! assert ({ok, id, msg}, {false, "extents:inputSize", [e "Y to be an array of size ny(3) but got 2 instead"]});
