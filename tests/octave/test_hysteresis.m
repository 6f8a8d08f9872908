## hysteresis: the same bits in Octave and the substitute MATLAB host, and the
## exact messages; its other tests ship with it in help/hysteresis.m.

%!test
%! x = [0.5 rand(1, 40) * 3 - 1 NaN 2 NaN -2 1 0];
%! for th = {[0 1], [1 0], [0.5 0.5]}
%!   out = assert_hosts_agree ("hysteresis", 1, x, th{1}(1), th{1}(2));
%! endfor

%!test
%! x = [1 2 3];
%! assert_error (@() hysteresis (x, 0), "hysteresis:nargin", "hysteresis expects exactly 3 arguments but got 2 instead");
%! assert_error (@() hysteresis (single (x), true, true), "hysteresis:inputType", "hysteresis expects X to be a double array but got single instead");
%! assert_error (@() hysteresis (x, true, {1}), "hysteresis:inputType", "hysteresis expects XL to be a numeric array but got logical instead");
%! assert_error (@() hysteresis (x, [0 1], {1}), "hysteresis:inputSize", "hysteresis expects XL to be a scalar array");
%! assert_error (@() hysteresis (x, 0, "a"), "hysteresis:inputType", "hysteresis expects XH to be a numeric array but got char instead");
%! assert_error (@() hysteresis (x, 0, []), "hysteresis:inputSize", "hysteresis expects XH to be a scalar array");
