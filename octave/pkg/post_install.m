## Moves each module's help file next to its MEX file, where Octave's help
## looks for the documentation of a compiled function.
function post_install (desc)
  mex = dir (fullfile (desc.archprefix, "*", "*.mex"));
  for k = 1:numel (mex)
    [~, name] = fileparts (mex(k).name);
    helpfile = fullfile (desc.dir, [name ".m"]);
    if (exist (helpfile, "file"))
      movefile (helpfile, fullfile (mex(k).folder, [name ".m"]));
    endif
  endfor
endfunction
