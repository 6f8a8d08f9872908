## octetview: the same bits in Octave and the substitute MATLAB host, and the
## exact messages; its other tests ship with it in help/octetview.m.

%!test
%! args = {pi * [1 -2; NaN Inf], single([0.1 -0]), int64(-3), uint64(2^60), ...
%!         true(2, 2), "text", int8([]), complex([1 2], [3 4])};
%! for k = 1:numel (args)
%!   out = assert_hosts_agree ("octetview", 1, args{k});
%! endfor

%!test
%! assert_error (@() octetview (), "octetview:nargin", "octetview expects exactly 1 arguments but got 0 instead");
%! assert_error (@() octetview (1, 2), "octetview:nargin", "octetview expects exactly 1 arguments but got 2 instead");
%! msg = "octetview expects its argument to be a full numeric, logical or char array but got %s instead";
%! assert_error (@() octetview ({1}), "octetview:inputType", sprintf (msg, "cell"));
%! assert_error (@() octetview (struct ("a", 1)), "octetview:inputType", sprintf (msg, "struct"));
%! assert_error (@() octetview (@sin), "octetview:inputType", sprintf (msg, "function_handle"));
%! assert_error (@() octetview (sparse (eye (2))), "octetview:inputType", sprintf (msg, "sparse double"));
%! assert_error (@() octetview (containers.Map ()), "octetview:inputType", sprintf (msg, "containers.Map"));
