## Runs the tests shipped in every .m file of a module folder (the help
## companions and the helpers), as `pkg test` does after installation, and
## fails when one fails or a file has none.
##
##   octave-cli check_function_tests.m FOLDER
folder = argv (){1};
addpath (folder);
set (0, "defaultfigurevisible", "off");
files = dir (fullfile (folder, "*.m"));
failed = {};
total = 0;
for k = 1:numel (files)
  [npass, ntest] = test (fullfile (folder, files(k).name), "quiet", stdout);
  total += ntest;
  if (ntest == 0 || npass != ntest)
    failed{end+1} = sprintf ("%s (%d of %d)", files(k).name, npass, ntest);
  endif
endfor
printf ("function tests: %d in %d files\n", total, numel (files));
if (! isempty (failed))
  printf ("failed or without tests: %s\n", strjoin (failed, ", "));
  exit (1);
endif
