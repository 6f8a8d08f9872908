## -*- texinfo -*-
## @deftypefn {} {[@var{id}, @var{prec}] =} array_record_class (@var{cls})
## MATLAB's class id of class @var{cls} and the element type fwrite knows it
## by, for the array records the tests exchange with the substitute host and
## with Python.
## @end deftypefn
function [id, prec] = array_record_class (cls)
  names = {"logical", "char", "double", "single", "int8", "uint8", "int16", ...
           "uint16", "int32", "uint32", "int64", "uint64"};
  ids = [3, 4, 6:15];
  precs = {"uint8", "uint16", "double", "single", "int8", "uint8", "int16", ...
           "uint16", "int32", "uint32", "int64", "uint64"};
  if (isnumeric (cls))
    k = find (ids == cls);
  else
    k = find (strcmp (cls, names));
  endif
  if (isempty (k))
    error ("array_record_class: class %s cannot be passed", num2str (cls));
  endif
  id = names{k};
  if (! isnumeric (cls))
    id = ids(k);
  endif
  prec = precs{k};
endfunction
