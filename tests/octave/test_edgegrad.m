%!test
%! F = reshape ([0.5 1.25 2 3 5 7 11 13 17], 3, 3);
%! assert (edgegrad (F), [4*F(2,2)-F(2,3); 4*F(2,2)-F(3,2); 4*F(2,2)-F(1,2); 4*F(2,2)-F(2,1)]);
%!test
%! assert (edgegrad (2.5 * ones (7, 5)), 7.5 * ones (16, 1));
%!test
%! F = rand (4, 2, 3);
%! assert (edgegrad (F), edgegrad (reshape (F, 4, 6)));
%!test
%! F = rand (9, 6);
%! F(5, 3) = NaN; F(1, 4) = Inf; F(9, 2) = -0;
%! out = assert_hosts_agree ("edgegrad", 1, F);
%!test
%! assert_error (@() edgegrad (), "edgegrad:nargin", "edgegrad expects exactly 1 arguments but got 0 instead");
%! assert_error (@() edgegrad (single (ones (3))), "edgegrad:inputType", "edgegrad expects F to be a double array but got single instead");
%! assert_error (@() edgegrad ({1}), "edgegrad:inputType", "edgegrad expects F to be a double array but got cell instead");
%! assert_error (@() edgegrad (ones (2, 5)), "edgegrad:inputSize", "edgegrad expects F to be an array with at least 3 lines and 3 columns but got 2 lines and 5 columns instead");
%!error <edgegrad expects exactly 1 output arguments but got 2 instead> [a, b] = edgegrad (ones (3));
%!test
%! [~, id, msg] = assert_hosts_agree ("edgegrad", 1, ones (2));
%! assert (! isempty (id));
%! assert (id, "edgegrad:inputSize");
