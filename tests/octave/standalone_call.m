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
      write_array_record (fid, varargin{k});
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
        out{k} = read_array_record (fid);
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
