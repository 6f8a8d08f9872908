## The toolbox's example in Octave.
##
##   octave-cli examples/demo.m BUILD
args = argv ();
build_dir = "build";
if (numel (args) >= 1)
  build_dir = args{1};
endif
addpath (fullfile (build_dir, "octave"));

## A map on a 9-by-7 (z, r) grid and its inward-normal edge differences.
[r, z] = meshgrid (linspace (0.5, 1.5, 7), linspace (-1, 1, 9));
F = (r.^2 - 1).^2 + z.^2;
G = edgegrad (F);
printf ("edgegrad on a %d-by-%d map: %d edge values\n", rows (F), columns (F), numel (G));
printf ("  first column : %s\n", sprintf ("%.6f ", G(1:7)));
printf ("  sum of all   : %.15g\n", sum (G));
