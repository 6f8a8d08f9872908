## Runs every Octave test file of the toolbox (test_*.m in this folder, with
## Octave's %!test and %!error blocks) against the MEX files in BUILD/octave.
##
##   octave-cli run_all.m BUILD SOURCE [PATTERN]
args = argv ();
if (numel (args) < 2)
  error ("usage: octave-cli run_all.m BUILD SOURCE [PATTERN]");
endif
build_dir = args{1};
here = fullfile (args{2}, "tests", "octave");
pattern = "test_*.m";
if (numel (args) >= 3)
  pattern = args{3};
endif
setenv ("TOOLBOX_BUILD_DIR", build_dir);
addpath (fullfile (build_dir, "octave"));
addpath (here);

files = dir (fullfile (here, pattern));
total_pass = 0;
total = 0;
failed = {};
for k = 1:numel (files)
  name = files(k).name;
  [npass, ntest] = test (fullfile (here, name), "quiet", stdout);
  printf ("%-32s %3d of %3d passed\n", name, npass, ntest);
  total_pass += npass;
  total += ntest;
  if (npass != ntest || ntest == 0)
    failed{end+1} = name;
  endif
endfor
printf ("Octave suite: %d of %d tests passed in %d files\n", total_pass, total, numel (files));
if (isempty (files))
  printf ("no test files matching %s in %s\n", pattern, here);
  exit (1);
endif
if (! isempty (failed))
  printf ("failed: %s\n", strjoin (failed, ", "));
  exit (1);
endif
exit (0);
