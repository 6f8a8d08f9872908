## A help companion found without its compiled module says what to do where
## it was found: in a build tree, in the source folder help/, or in an
## installed package (any other folder).

%!function msg = message_in (folder, name)
%!  mkdir (fullfile (folder, "private"));
%!  ## the source folder: two levels above this suite
%!  src = fullfile (fileparts (fileparts (fileparts (which ("assert_error")))), "help");
%!  copyfile (fullfile (src, [name ".m"]), folder);
%!  copyfile (fullfile (src, "private", "missingmodule.m"), fullfile (folder, "private"));
%!  addpath (folder);
%!  unwind_protect
%!    try
%!      feval (name, 1);
%!      msg = "";
%!    catch err
%!      assert (err.identifier, "fluxkernels:missingModule");
%!      msg = err.message;
%!    end_try_catch
%!  unwind_protect_cleanup
%!    rmpath (folder);
%!  end_unwind_protect
%!endfunction

%!test
%! root = tempname ();
%! confirm_recursive_rmdir (false, "local");
%! unwind_protect
%!   mkdir (fullfile (root, "build"));
%!   fclose (fopen (fullfile (root, "build", "CMakeCache.txt"), "w"));
%!   msg = message_in (fullfile (root, "build", "octave"), "fluxsolve");
%!   assert (regexp (msg, '^fluxsolve: the compiled module is missing; it is not built in .*build/octave yet'));
%!   msg = message_in (fullfile (root, "build", "modules"), "critpoints");
%!   assert (! isempty (strfind (msg, "holds the modules for MATLAB; in Octave add")));
%!   msg = message_in (fullfile (root, "build", "blocks"), "edgegradblock");
%!   assert (! isempty (strfind (msg, "edgegradblock: the compiled block module is missing")));
%!   mkdir (fullfile (root, "src", "gateway"));
%!   msg = message_in (fullfile (root, "src", "help"), "regionmask");
%!   assert (! isempty (strfind (msg, "holds only the help")));
%!   msg = message_in (fullfile (root, "fluxkernels-1.0.0", "x86_64"), "qpgeneral");
%!   assert (! isempty (strfind (msg, "reinstall it with pkg install")));
%! unwind_protect_cleanup
%!   rmdir (root, "s");
%! end_unwind_protect
