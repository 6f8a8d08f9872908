## -*- texinfo -*-
## @deftypefn {} {} write_array_record (@var{fid}, @var{a})
## Writes array @var{a} as one record: int32 class id, complex flag and
## number of dimensions, int64 dimensions, then the elements column-major
## (real parts, then imaginary parts), little-endian.
## @end deftypefn
function write_array_record (fid, a)
  [id, prec] = array_record_class (class (a));
  fwrite (fid, [id, iscomplex(a), ndims(a)], "int32");
  fwrite (fid, size (a), "int64");
  fwrite (fid, real (a(:)), prec);
  if (iscomplex (a))
    fwrite (fid, imag (a(:)), prec);
  endif
endfunction
