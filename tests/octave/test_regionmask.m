## regionmask: the same bits in Octave and the substitute MATLAB host, and the
## exact messages; its other tests ship with it in help/regionmask.m.

%!test
%! FX = rand (7, 6);
%! FX(3, 4) = NaN; FX(2, 2) = 0.5; FX(5, 3) = -0;
%! OXY = rand (5, 4) > 0.2;
%! for ip = [1 0 NaN]
%!   out = assert_hosts_agree ("regionmask", 1, FX, 0.5, ip, OXY);
%! endfor

%!test
%! FX = zeros (4, 5);
%! assert_error (@() regionmask (FX, 0, 0), "regionmask:nargin", "regionmask expects exactly 4 arguments but got 3 instead");
%! assert_error (@() regionmask (single (FX), true, true, true (3)), "regionmask:inputType", "regionmask expects FX to be a double array but got single instead");
%! assert_error (@() regionmask (zeros (1, 5), 0, 0, true (2, 3)), "regionmask:inputSize", "regionmask expects FX to be an array with at least 2 lines and 2 columns but got 1 lines and 5 columns instead");
%! assert_error (@() regionmask (FX, true, 0, true (2, 3)), "regionmask:inputType", "regionmask expects FB to be a numeric array but got logical instead");
%! assert_error (@() regionmask (FX, [0 1], true, true (2, 3)), "regionmask:inputSize", "regionmask expects FB to be a scalar array");
%! assert_error (@() regionmask (FX, 0, {1}, true (2, 3)), "regionmask:inputType", "regionmask expects IP to be a numeric array but got cell instead");
%! assert_error (@() regionmask (FX, 0, [], true (2, 3)), "regionmask:inputSize", "regionmask expects IP to be a scalar array");
%! assert_error (@() regionmask (FX, 0, 0, ones (2, 3)), "regionmask:inputType", "regionmask expects OXY to be a logical array but got double instead");
%! assert_error (@() regionmask (FX, 0, 0, true (3)), "regionmask:inputSize", "regionmask expects OXY to be an array of size nzy*nry(6) but got 9 instead");
