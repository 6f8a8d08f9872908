## Sizes and counts at and past the 32-bit limits, in Octave: sides that do
## not fit 32 bits and derived counts that overflow are refused with their true
## value; counts read from scalars must be finite 32-bit numbers; a solver
## whose result holds NaN never reports convergence.

%!test
%! ## Narrowed, these sides wrapped: a crash, a negative allocation, a wrapped
%! ## size in a message or in the output's creation.
%! cols = " to be an array with at most 2147483647 columns but got ";
%! lines = " to be an array with at most 2147483647 lines but got ";
%! assert_error (@() pairproduct (zeros (2, 0), zeros (0, 2^32-1), ones (2, 1), ones (1, 5)), ...
%!               "pairproduct:inputSize", ["pairproduct expects B" cols "4294967295 instead"]);
%! assert_error (@() edgegrad (zeros (0, 2^31)), "edgegrad:inputSize", ["edgegrad expects F" cols "2147483648 instead"]);
%! assert_error (@() hysteresis (zeros (2^31, 0), 1, 1), "hysteresis:inputSize", ["hysteresis expects X" lines "2147483648 instead"]);
%! assert_error (@() legendreke (zeros (0, 2^31), 1), "legendreke:inputSize", ["legendreke expects M" cols "2147483648 instead"]);
%! assert_error (@() tableindex ([0 1 2], zeros (0, 2^31), 1), "tableindex:inputSize", ["tableindex expects X" cols "2147483648 instead"]);
%! assert_error (@() regionmask (zeros (2^31, 0), 1, 1, true), "regionmask:inputSize", ["regionmask expects FX" lines "2147483648 instead"]);
%! v = [0 0];
%! assert_error (@() sidemask (v, v, v, v, 1, zeros (0, 2^31), []), "sidemask:inputSize", ["sidemask expects R" cols "2147483648 instead"]);
%! assert_error (@() packedfactor (0, [], zeros (0, 2^31)), "packedfactor:inputSize", ["packedfactor expects B" cols "2147483648 instead"]);

%!test
%! ## Derived counts in 64 bits: nB+nD, and packed triangles from n = 46341 on.
%! assert_error (@() pairproduct (zeros (1, 0), zeros (0, 2^31-1), 1, 1), "pairproduct:inputSize", ...
%!               "pairproduct expects nB+nD to be at most 2147483647 but got 2147483648 instead");
%! assert_error (@() packedfactor (46341, []), "packedfactor:inputSize", ...
%!               "packedfactor expects A to be an array of size n*(n+1)/2(1073767311) but got 0 instead");
%! assert_error (@() grampacked (zeros (0, 65536)), "grampacked:inputSize", ...
%!               "grampacked expects A to be an array with at most 65535 columns but got 65536 instead");
%! assert_error (@() qpgeneral ([], zeros (65536, 1), zeros (0, 65536), [], [], [], [], 1, 1), "qpgeneral:inputSize", ...
%!               "qpgeneral expects H to be an array of size n*(n+1)/2(2147516416) but got 0 instead");

%!test
%! ## Counts: capped, NIT = Inf ran for minutes and NMIN = Inf asked for two
%! ## 16 GiB outputs; a NaN NMIN meant 0.
%! tail = " to be a finite count within the 32-bit range but got %s instead";
%! H = [2; 0; 2]; A = [1 1; 1 0];
%! values = {Inf, 1e300, 2^31, NaN, -2^31-1};
%! texts = {"Inf", "1e+300", "2147483648", "NaN", "-2147483649"};
%! for k = 1:numel (values)
%!   t = texts{k};
%!   assert_error (@() qpgeneral (H, [-2; -1], A, [2; 0], [0; 0], [1; 1], [1; 1], 1e-10, values{k}), ...
%!                 "qpgeneral:inputSize", sprintf (["qpgeneral expects NIT" tail], t));
%!   assert_error (@() qpbound (H, [-2; 1], 1, [1; 1], [1; 1], 1e-10, values{k}), ...
%!                 "qpbound:inputSize", sprintf (["qpbound expects NIT" tail], t));
%!   assert_error (@() extremaseek (0:2, [1 0 1], 1, values{k}), ...
%!                 "extremaseek:inputSize", sprintf (["extremaseek expects NMIN" tail], t));
%! endfor

%!test
%! ## NaN in x or z is never convergence, in both hosts alike.
%! out = assert_hosts_agree ("qpbound", 3, [2; 0; 2], [-2; 1], 1, [1; 1], [1; 1], 4.9e-324, 200);
%! assert (out{3}, false);
%! out = assert_hosts_agree ("qpgeneral", 4, [2; 0; 2], [-2; -1], [1 1; 1 0], [2; 0], [NaN; 0], [1; 1], [1; 1], 1e-10, 50);
%! assert (out{4}, false);
