## tribasis: the same bits in Octave and the substitute MATLAB host, and the
## exact messages; its other tests ship with it in help/tribasis.m.

## A 3-by-2 interior grid shared by the tests below.

%!function c = calls ()
%!  q1 = int8 ([1 0; 0 1; 1 1]);
%!  u = reshape (sin (1:20) * 3.7 + 0.1, 5, 4);
%!  c = {
%!    {3, 0, false}
%!    {3, 1, false, u, 1.7, -0.45, q1, [0.3 1.9], [2.2 0.7]}
%!    {3, 1, true, u, 1.7, -0.45, q1, [0.3 1.9], [2.2 0.7]}
%!    {2, 2, false, [0 0.25 1; -1.3 NaN Inf], 1, 2}
%!    {4, 3, false, [0.7 -1.1 2.9], 1.7, -0.45, "x", "x", 1.3}
%!    {2, 5, false, "x", 1.7, -0.45}
%!    {2, 5, true, "x", 1.7, -0.45}
%!    {2, 6, false, "x", 1.7, -0.45, "x", 0.6, single(1.3)}
%!    {2, 7, false, "x", 1.7, -0.45}
%!    {1, 8, false, u, 1.7, -0.45, q1, [9 1.25 -0.75], 1.3, int32(2), [1.5 -2.5]}
%!    {1, 8, true, u, 1.7, -0.45, q1, [9 1.25 -0.75], 1.3, 2, [1.5 -2.5]}
%!  };
%!endfunction

## Both hosts give the same bits in every mode.
%!test
%! c = calls ();
%! for k = 1:numel (c)
%!   assert_hosts_agree ("tribasis", c{k}{1}, c{k}{2:end});
%! endfor

%!test
%! assert_error (@() tribasis (1), "tribasis:nargin", "tribasis expects at least 2 arguments but got 1 instead");
%! assert_error (@() tribasis (1, false, 1), "tribasis:nargin", "tribasis expects exactly 8 arguments but got 3 instead");
%! assert_error (@() tribasis (1, 1, 1, 1, 1, 1, 1, 1), "tribasis:inputType", "tribasis expects par to be a logical array but got double instead");
%! assert_error (@() tribasis (1, false, 1, 1, [1 2], 1, 1, 1), "tribasis:multiD", "To use tribasis with multiple domains, please use multibasis");
%! assert_error (@() tribasis (2, false, 1, 1), "tribasis:nargin", "tribasis expects exactly 5 arguments but got 4 instead");
%! assert_error (@() tribasis (4, false), "tribasis:mode", "tribasis expects MODE to be 0, 1, 2, 3, 5, 6, 7 or 8 but got 4 instead");
%! assert_error (@() tribasis (NaN, false), "tribasis:mode", "tribasis expects MODE to be 0, 1, 2, 3, 5, 6, 7 or 8 but got NaN instead");
%! assert_error (@() tribasis (3, false, [1 2], 1, 1, 1, 1, 1), "tribasis:inputSize", "tribasis expects u1 to be an array of size 3(3) but got 2 instead");

## Errors agree between the hosts as well.
%!test
%! bad = {{2, false, 1, 1}, {9, false}, {1, false, ones(5, 3), 1, 0, int8(ones(3, 2)), [1 1], [1 1]}};
%! for k = 1:numel (bad)
%!   try
%!     tribasis (bad{k}{:});
%!     error ("no error");
%!   catch err
%!   end_try_catch
%!   [~, id, msg] = assert_hosts_agree ("tribasis", 1, bad{k}{:});
%!   assert (! isempty (id));
%!   assert (id, err.identifier);
%!   assert (regexprep (err.message, "^tribasis: ", ""), msg);
%! endfor
