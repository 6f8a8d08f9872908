## Runs the calls a Python test wrote, in Octave, and writes their outcomes.
##
##   octave-cli octave_calls.m BUILD DIR
##
## DIR/cases.txt lists one call a line: "K NAME NLHS" (a module or a .m
## helper; a helper's record result is written as its fields). DIR/K.in holds the
## inputs (int32 count, then array records), DIR/K.out receives int32 0, the
## output count and the records, or int32 1 with the identifier and message
## (each int32 length and bytes). An array record: int32 class id, int32
## complex flag, int32 ndims, int64 dims, then the elements (real parts, then
## imaginary parts), column-major, little-endian.
1;

function write_text (fid, s)
  fwrite (fid, numel (s), "int32");
  fwrite (fid, s, "uint8");
endfunction

## A record (a helper's result) as its fields' values in order, records
## within it flattened the same way.
function values = flat_fields (s)
  values = {};
  for f = fieldnames (s).'
    v = s.(f{1});
    if (isstruct (v))
      values = [values, flat_fields(v)];
    else
      values{end+1} = v;
    endif
  endfor
endfunction

args = argv ();
# The array records, shared with the Octave suite.
addpath (fullfile (fileparts (mfilename ("fullpath")), "..", "octave"));
addpath (fullfile (args{1}, "octave"));
dir = args{2};
[ks, names, nlhs] = textread (fullfile (dir, "cases.txt"), "%d %s %d");
for c = 1:numel (ks)
  fid = fopen (fullfile (dir, sprintf ("%d.in", ks(c))), "r");
  in = cell (1, fread (fid, 1, "int32"));
  for k = 1:numel (in)
    in{k} = read_array_record (fid);
  endfor
  fclose (fid);
  fid = fopen (fullfile (dir, sprintf ("%d.out", ks(c))), "w");
  try
    out = cell (1, max (nlhs(c), 1));
    [out{:}] = feval (names{c}, in{:});
    if (isstruct (out{1}))
      out = flat_fields (out{1});
    endif
    fwrite (fid, [0, numel(out)], "int32");
    for k = 1:numel (out)
      write_array_record (fid, out{k});
    endfor
  catch err
    fwrite (fid, 1, "int32");
    write_text (fid, err.identifier);
    write_text (fid, err.message);
  end_try_catch
  fclose (fid);
endfor
