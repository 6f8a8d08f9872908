## fluxsolve: the same bits in Octave and the substitute MATLAB host, and the
## exact messages; its other tests ship with it in help/fluxsolve.m.

%!function args = problem (nz, nr)
%!  ## The standard operator of the toolbox's helpers, random boundary
%!  ## values and source, vectors in mixed shapes.
%!  op = fluxoperator (linspace (-1, 1, nz), linspace (0.5, 1.5, nr));
%!  args = {randn(2*(nz+nr-2), 1), randn(nz-2, nr-2), op.CX', op.CQ, op.CR(:)', op.CS(:), 3, 0.25, 0};
%!endfunction

%!test
%! ## Both hosts give the same bits, with and without a shift.
%! for dz = [0 0.375 NaN]
%!   args = problem (17, 6);
%!   args{9} = dz;
%!   args{8} = single (-1.5);
%!   out = assert_hosts_agree ("fluxsolve", 1, args{:});
%! endfor

%!test
%! A = {zeros(14,1), zeros(3,2), zeros(2,1), zeros(6,1), zeros(6,1), zeros(6,1), 0, 0, 0};
%! e = "fluxsolve expects ";
%! assert_error (@() fluxsolve (A{1:8}), "fluxsolve:nargin", [e "exactly 9 arguments but got 8 instead"]);
%! B = A;  B{1} = zeros (13, 1);
%! assert_error (@() fluxsolve (B{:}), "fluxsolve:inputSize", [e "FB to be an array of size 2*(nz+nr-2)(14) but got 13 instead"]);
%! B = A;  B{2} = zeros (4, 2);  B{1} = zeros (16, 1);
%! assert_error (@() fluxsolve (B{:}), "fluxsolve:inputSize", [e "JY to be an array with 2^K-1 lines (K >= 2) and at least 1 column (nz-1 a power of two, nz >= 5, nr >= 3) but got 4 lines and 2 columns instead"]);
%! [~, id, msg] = assert_hosts_agree ("fluxsolve", 1, B{:});
%! assert (! isempty (id));
%! assert ({id, msg}, {"fluxsolve:inputSize", [e "JY to be an array with 2^K-1 lines (K >= 2) and at least 1 column (nz-1 a power of two, nz >= 5, nr >= 3) but got 4 lines and 2 columns instead"]});
%! B = A;  B{4} = zeros (1, 5);
%! assert_error (@() fluxsolve (B{:}), "fluxsolve:inputSize", [e "CQ to be an array of size (nr-2)*(nz-2)(6) but got 5 instead"]);
%! B = A;  B{7} = true;
%! assert_error (@() fluxsolve (B{:}), "fluxsolve:inputType", [e "CI to be a numeric array but got logical instead"]);
%! B = A;  B{9} = [1 2];
%! assert_error (@() fluxsolve (B{:}), "fluxsolve:inputSize", [e "DZ to be a scalar array"]);
