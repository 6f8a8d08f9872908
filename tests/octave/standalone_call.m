## -*- texinfo -*-
## @deftypefn {} {[@var{ok}, @var{out}, @var{id}, @var{msg}] =} standalone_call (@var{name}, @var{nlhs}, @dots{})
## Calls module @var{name} in the substitute MATLAB host (the mexcall tool of
## the build) with the given inputs, so that a test can compare the two hosts
## bit for bit. @var{out} is a cell of the handed-out outputs.
## @end deftypefn
function [ok, out, id, msg] = standalone_call (name, nlhs, varargin)
  build = getenv ("TOOLBOX_BUILD_DIR");
  infile = [tempname() ".in"];
  outfile = [tempname() ".out"];
  unwind_protect
    fid = fopen (infile, "w");
    fwrite (fid, numel (varargin), "int32");
    for k = 1:numel (varargin)
      write_array (fid, varargin{k});
    endfor
    fclose (fid);
    cmd = sprintf ("'%s' '%s' %d '%s' '%s'", fullfile (build, "host", "mexcall"),
                   fullfile (build, "modules", [name ".mexa64"]), nlhs, infile, outfile);
    [status, text] = system (cmd);
    if (status != 0)
      error ("standalone_call: mexcall failed: %s", text);
    endif
    fid = fopen (outfile, "r");
    ok = fread (fid, 1, "int32") == 0;
    out = {};
    id = "";
    msg = "";
    if (ok)
      n = fread (fid, 1, "int32");
      for k = 1:n
        out{k} = read_array (fid);
      endfor
    else
      id = char (fread (fid, fread (fid, 1, "int32"), "uint8")');
      msg = char (fread (fid, fread (fid, 1, "int32"), "uint8")');
    endif
    fclose (fid);
  unwind_protect_cleanup
    unlink (infile);
    if (exist (outfile, "file"))
      unlink (outfile);
    endif
  end_unwind_protect
endfunction

## MATLAB's class ids and the element types fwrite knows them by.
function [id, prec] = class_code (cls)
  names = {"logical", "char", "double", "single", "int8", "uint8", "int16", ...
           "uint16", "int32", "uint32", "int64", "uint64"};
  ids = [3, 4, 6:15];
  precs = {"uint8", "uint16", "double", "single", "int8", "uint8", "int16", ...
           "uint16", "int32", "uint32", "int64", "uint64"};
  k = find (strcmp (cls, names));
  if (isempty (k))
    error ("standalone_call: class %s cannot be passed", cls);
  endif
  id = ids(k);
  prec = precs{k};
endfunction

function write_array (fid, a)
  [id, prec] = class_code (class (a));
  fwrite (fid, [id, iscomplex(a), ndims(a)], "int32");
  fwrite (fid, size (a), "int64");
  fwrite (fid, real (a(:)), prec);
  if (iscomplex (a))
    fwrite (fid, imag (a(:)), prec);
  endif
endfunction

function a = read_array (fid)
  hdr = fread (fid, 3, "int32");
  dims = fread (fid, hdr(3), "int64")';
  ids = [3, 4, 6:15];
  names = {"logical", "char", "double", "single", "int8", "uint8", "int16", ...
           "uint16", "int32", "uint32", "int64", "uint64"};
  cls = names{ids == hdr(1)};
  [~, prec] = class_code (cls);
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
