function missingmodule(name)
% MISSINGMODULE  Raises fluxkernels:missingModule for a help companion whose compiled module is absent.
%
%   missingmodule(name)
%
%   A help companion runs only when no compiled module of its name stands
%   before it on the path. The message says what to do in the place the
%   companion was found: a build tree, the source tree, or an installed
%   package.
folder = fileparts(fileparts(mfilename('fullpath')));
kind = 'compiled module';
if numel(name) > 5 && strcmp(name(end-4:end), 'block')
  kind = 'compiled block module';
end
in_octave = exist('OCTAVE_VERSION', 'builtin') ~= 0;
[parent, leaf] = fileparts(folder);
if exist(fullfile(parent, 'CMakeCache.txt'), 'file')
  if in_octave && strcmp(leaf, 'modules')
    hint = sprintf('%s holds the modules for MATLAB; in Octave add %s to the path instead', ...
                   folder, fullfile(parent, 'octave'));
  else
    hint = sprintf('it is not built in %s yet: build the toolbox (bash scripts/setup.sh in the source folder)', folder);
  end
elseif strcmp(leaf, 'help') && exist(fullfile(parent, 'gateway'), 'dir')
  hint = 'the source folder help/ holds only the help: build the toolbox (bash scripts/setup.sh) and add build/octave (Octave) or build/modules (MATLAB) to the path';
else
  hint = 'the package holds no compiled module of that name: reinstall it with pkg install (which compiles the modules and needs mkoctfile and a C++ compiler), then pkg load fluxkernels';
end
error('fluxkernels:missingModule', '%s: the %s is missing; %s', name, kind, hint);
end
