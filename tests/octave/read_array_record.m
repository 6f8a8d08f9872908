## -*- texinfo -*-
## @deftypefn {} {@var{a} =} read_array_record (@var{fid})
## Reads one array record written by write_array_record (or by the C++ side
## in the same layout).
## @end deftypefn
function a = read_array_record (fid)
  hdr = fread (fid, 3, "int32");
  dims = fread (fid, hdr(3), "int64")';
  [cls, prec] = array_record_class (hdr(1));
  n = prod (dims);
  a = fread (fid, n, [prec "=>" prec]);
  if (hdr(2))
    a = complex (a, fread (fid, n, [prec "=>" prec]));
  endif
  if (strcmp (cls, "logical"))
    a = logical (a);
  elseif (strcmp (cls, "char"))
    a = char (a);
  endif
  a = reshape (a, dims);
endfunction
