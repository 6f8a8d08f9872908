## Sizes and counts at and past the 32-bit limits, in Octave: every refusal of
## the table that both hosts run (tests/limits/refusals.txt), and a solver
## whose result holds NaN never reports convergence.

%!test
%! here = fileparts (which ("assert_error"));
%! text = fileread (fullfile (here, "..", "limits", "refusals.txt"));
%! cases = 0;
%! for line = strsplit (text, "\n")
%!   l = strtrim (line{1});
%!   if (isempty (l) || l(1) == "#")
%!     continue;
%!   endif
%!   f = strtrim (strsplit (l, "|"));
%!   assert (numel (f), 5, l);
%!   args = eval (["{" f{3} "}"]);
%!   assert_error (@() feval (f{1}, args{:}), f{4}, f{5});
%!   cases++;
%! endfor
%! assert (cases >= 29);

%!test
%! ## NaN in x or z is never convergence, in both hosts alike.
%! out = assert_hosts_agree ("qpbound", 3, [2; 0; 2], [-2; 1], 1, [1; 1], [1; 1], 4.9e-324, 200);
%! assert (out{3}, false);
%! out = assert_hosts_agree ("qpgeneral", 4, [2; 0; 2], [-2; -1], [1 1; 1 0], [2; 0], [NaN; 0], [1; 1], [1; 1], 1e-10, 50);
%! assert (out{4}, false);
%! out = assert_hosts_agree ("qpbound", 3, [2; 0; 2], [-2; 1], 1, [NaN; 1], [1; 1], 1e-10, 50);
%! assert (out{3}, false);
