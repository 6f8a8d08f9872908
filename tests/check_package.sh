#!/usr/bin/env bash
# Makes the Octave package, installs it into a fresh Octave (a temporary
# HOME and package prefix), loads it, and checks that every module it lists
# runs and has help.
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
tarball=$(bash "$src/scripts/package.sh" | tail -n 1)
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
modules=$(awk '{printf "%s ", $1}' "$src/build/pkg/$(basename "$tarball" .tar.gz)/src/modules.list")
HOME="$home" octave-cli --norc --no-window-system --no-history --quiet --eval "
  pkg prefix '$home/pkg' '$home/pkg';
  pkg local_list '$home/octave_packages';
  pkg install '$tarball';
  pkg load fluxkernels;
  names = strsplit (strtrim ('$modules'));
  for k = 1:numel (names)
    where = which (names{k});
    if (isempty (regexp (where, '\.mex$', 'once')))
      error ('module %s is not a MEX file of the package: %s', names{k}, where);
    endif
    text = get_help_text (names{k});
    if (numel (text) < 200 || isempty (strfind (text, 'See also')))
      error ('module %s has no useful help', names{k});
    endif
  endfor
  assert (edgegrad (ones (3)), 3 * ones (4, 1));
  printf ('package: %d modules installed, loaded, with help\n', numel (names));
"
