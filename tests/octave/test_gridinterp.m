## gridinterp: the same bits in Octave and the substitute MATLAB host, and the
## exact messages; its other tests ship with it in help/gridinterp.m.

%!shared FX
%! FX = 10 * (0:2) + (0:3)';   # FX(i+1, j+1) = 10*j + i

%!test
%! ## Both hosts give the same bits.
%! F = randn (7, 5);  F(3, 2) = NaN;  F(6, 4) = -0;
%! K = int32 ([0 8 9 20 26 1]);
%! C = randn (4, numel (K));
%! out = assert_hosts_agree ("gridinterp", 1, F, K, C);

%!test
%! e = "gridinterp expects ";
%! assert_error (@() gridinterp (FX, int32 (0)), "gridinterp:nargin", [e "exactly 3 arguments but got 2 instead"]);
%! assert_error (@() gridinterp (single (FX), int32 (0), ones (4, 1)), "gridinterp:inputType", [e "FX to be a double array but got single instead"]);
%! assert_error (@() gridinterp (FX, 0, ones (4, 1)), "gridinterp:inputType", [e "K to be a int32 array but got double instead"]);
%! assert_error (@() gridinterp (FX, int32 ([0 1]), ones (4, 1)), "gridinterp:inputSize", [e "C to be an array of size 4*ni(8) but got 4 instead"]);
%! assert_error (@() gridinterp (FX, int32 ([0 7 -1]), ones (4, 3)), "gridinterp:inputSize", [e "K(2) to be a cell index from 0 to numel(FX)-nz-2(6) but got 7 instead"]);
%! [~, id, msg] = assert_hosts_agree ("gridinterp", 1, FX, int32 ([0 7 -1]), ones (4, 3));
%! ok = isempty (id);
%! assert ({ok, id, msg}, {false, "gridinterp:inputSize", [e "K(2) to be a cell index from 0 to numel(FX)-nz-2(6) but got 7 instead"]});
