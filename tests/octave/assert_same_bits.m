## -*- texinfo -*-
## @deftypefn {} {} assert_same_bits (@var{a}, @var{b})
## Checks that two arrays have the same class, size and element bits (NaNs
## equal, -0 and 0 different): results of the two hosts must agree exactly.
## @end deftypefn
function assert_same_bits (a, b)
  if (! strcmp (class (a), class (b)) || ! isequal (size (a), size (b)))
    error ("assert_same_bits: %s %s versus %s %s", class (a), mat2str (size (a)),
           class (b), mat2str (size (b)));
  endif
  if (isfloat (a))
    ta = typecast (a(:), ifelse_int (a));
    tb = typecast (b(:), ifelse_int (b));
  else
    ta = a(:);
    tb = b(:);
  endif
  k = find (ta != tb, 1);
  if (! isempty (k))
    error ("assert_same_bits: element %d differs: %.17g versus %.17g", k,
           double (a(k)), double (b(k)));
  endif
endfunction

function t = ifelse_int (a)
  if (isa (a, "single"))
    t = "uint32";
  else
    t = "uint64";
  endif
endfunction
