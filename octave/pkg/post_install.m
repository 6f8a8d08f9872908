## Moves each module's help companion next to its MEX file, where Octave's
## help looks for the documentation of a compiled function and where the
## module stands before the companion on the path; the companions' shared
## private helper goes with them.
function post_install (desc)
  mex = dir (fullfile (desc.archprefix, "*", "*.mex"));
  for k = 1:numel (mex)
    [~, name] = fileparts (mex(k).name);
    helpfile = fullfile (desc.dir, [name ".m"]);
    if (exist (helpfile, "file"))
      movefile (helpfile, fullfile (mex(k).folder, [name ".m"]));
    endif
  endfor
  if (! isempty (mex))
    private = fullfile (mex(1).folder, "private");
    mkdir (private);
    copyfile (fullfile (desc.dir, "private", "missingmodule.m"), private);
  endif
endfunction
