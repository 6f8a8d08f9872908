## pairbasis: the same bits in Octave and the substitute MATLAB host, and the
## exact messages; its other tests ship with it in help/pairbasis.m.

## One call of every mode for several group sizes, on a 3-by-2 interior grid.

%!function c = calls ()
%!  q1 = int8 ([1 0; 0 1; 1 1]);
%!  u = reshape (sin (1:20) * 3.7 + 0.1, 5, 4);
%!  c = {};
%!  for par = {[1 2], [0 3], [4 1], [1.9 2.9], [3 3], [2 0]}
%!    p = par{1};
%!    n = sum (fix (p));
%!    c(end+1:end+7, 1) = {
%!      {3, 0, p}
%!      {3, 1, p, u, 1.7, -0.45, q1, [0.3 1.9], [2.2 0.7]}
%!      {2, 2, p, [0 0.25 1; -1.3 NaN Inf], 1, single(2)}
%!      {4, 3, p, 0.1 * (1:n) - 0.37, 1.7, int8(-3), "x", "x", 1.3}
%!      {2, 5, p, "x", 1.7, -0.45}
%!      {2, 6, p, "x", 1.7, -0.45, 0.8, int32(3), 1.3}
%!      {2, 7, p, "x", 1.7, -0.45}
%!    };
%!  endfor
%!endfunction

## Both hosts give the same bits in every mode.
%!test
%! c = calls ();
%! for k = 1:numel (c)
%!   assert_hosts_agree ("pairbasis", c{k}{1}, c{k}{2:end});
%! endfor

%!test
%! assert_error (@() pairbasis (1), "pairbasis:nargin", "pairbasis expects at least 2 arguments but got 1 instead");
%! assert_error (@() pairbasis (4, [1 2 3]), "pairbasis:inputSize", "pairbasis expects par to be an array of size 2(2) but got 3 instead");
%! assert_error (@() pairbasis (0, true (1, 2)), "pairbasis:inputType", "pairbasis expects par to be a double array but got logical instead");
%! assert_error (@() pairbasis (0, [-1 2]), "pairbasis:par", "pairbasis expects par to hold counts nP and nT of 0 or more with nP+nT below 2^31 but got -1 and 2 instead");
%! assert_error (@() pairbasis (2, [1 2], 1, 1), "pairbasis:nargin", "pairbasis expects exactly 5 arguments but got 4 instead");
%! assert_error (@() pairbasis (2, [1 2], 1, [1 2], 1), "pairbasis:multiD", "To use pairbasis with multiple domains, please use multibasis");
%! assert_error (@() pairbasis (8, [1 2]), "pairbasis:mode", "pairbasis expects MODE to be 0, 1, 2, 3, 5, 6 or 7 but got 8 instead");
%! assert_error (@() pairbasis (6, [1 2], 1, 1, 1, "q", 1, 1), "pairbasis:inputType", "pairbasis expects q1 to be a numeric array but got char instead");

## Errors agree between the hosts as well.
%!test
%! bad = {{2, [1 2], 1, 1}, {0, [NaN 1]}, {3, [4 1], [1 2 3], 1, 0, 1, 1, 1}};
%! for k = 1:numel (bad)
%!   try
%!     pairbasis (bad{k}{:});
%!     error ("no error");
%!   catch err
%!   end_try_catch
%!   [~, id, msg] = assert_hosts_agree ("pairbasis", 1, bad{k}{:});
%!   assert (! isempty (id));
%!   assert (id, err.identifier);
%!   assert (regexprep (err.message, "^pairbasis: ", ""), msg);
%! endfor
