## edgegrad: the same bits in Octave and the substitute MATLAB host, and the
## exact messages; its other tests ship with it in help/edgegrad.m.

%!test
%! F = rand (9, 6);
%! F(5, 3) = NaN; F(1, 4) = Inf; F(9, 2) = -0;
%! out = assert_hosts_agree ("edgegrad", 1, F);

%!test
%! assert_error (@() edgegrad (), "edgegrad:nargin", "edgegrad expects exactly 1 arguments but got 0 instead");
%! assert_error (@() edgegrad (single (ones (3))), "edgegrad:inputType", "edgegrad expects F to be a double array but got single instead");
%! assert_error (@() edgegrad ({1}), "edgegrad:inputType", "edgegrad expects F to be a double array but got cell instead");
%! assert_error (@() edgegrad (ones (2, 5)), "edgegrad:inputSize", "edgegrad expects F to be an array with at least 3 lines and 3 columns but got 2 lines and 5 columns instead");

%!test
%! [~, id, msg] = assert_hosts_agree ("edgegrad", 1, ones (2));
%! assert (! isempty (id));
%! assert (id, "edgegrad:inputSize");
