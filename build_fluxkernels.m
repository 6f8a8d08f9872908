function result = build_fluxkernels(outdir, varargin)
% BUILD_FLUXKERNELS  Build every module of the toolbox with mex, in MATLAB or Octave.
%
%   build_fluxkernels
%   build_fluxkernels(OUTDIR)
%   build_fluxkernels(OUTDIR, 'modules', NAMES, 'verbose', TF)
%   result = build_fluxkernels(...)
%
%   Compiles every function module named in cmake/module_list.cmake into
%   OUTDIR (default: build/mex beside this file, inside the build folder that
%   git ignores and that holds every other build) and copies its help
%   companion, the .m helpers, the eq* equilibrium functions and fluxkernels.m
%   (the contents) beside it, so that addpath(OUTDIR) makes the whole toolbox
%   available. In MATLAB the
%   four Simulink blocks are built too, into OUTDIR/blocks.
%
%   MATLAB: each module is built with mex -R2017b (the separate-complex
%   interface with 64-bit sizes, which R2017b and later load) and linked to
%   MATLAB's own BLAS and LAPACK (-lmwblas -lmwlapack, 64-bit integers);
%   the blocks with -compatibleArrayDims. The compiler is the one chosen by
%   mex -setup C++: GCC on Linux, Xcode's clang on macOS (Intel and Apple
%   silicon), MinGW-w64 on Windows. The kernels use GCC's vector extensions,
%   which Microsoft's compiler does not accept: with it selected, the build
%   stops with build_fluxkernels:compiler before compiling anything.
%   Octave: each module is built with Octave's mex (mkoctfile --mex) against
%   the BLAS and LAPACK Octave itself uses. Blocks are not built in Octave.
%
%   Every compiler gets the same arithmetic flags: C++17, no contraction of
%   products and sums into fused multiply-adds (-ffp-contract=off; Apple's
%   clang and GCC on aarch64 contract by default), no fast-math. Results are
%   then bit for bit those of the CMake build on the same CPU.
%
%   Options
%     'modules'  cell array of module names to build (default: all).
%     'verbose'  true to show the compiler's commands (default false).
%
%   A module counts as built only when the compiler succeeded, its file was
%   written and it loads (called with no arguments, it answers with its own
%   refusal). A line is printed for each module, built or FAILED (with the
%   compiler's message, or what was missing), and a summary at the end.
%   result is a struct array with fields name, kind ('function' or
%   'block'), ok and message. A failed module does not stop the others, and
%   the module file already in OUTDIR, if any, is left as it was; the
%   function only raises an error when it cannot start
%   (build_fluxkernels:compiler, build_fluxkernels:moduleList,
%   build_fluxkernels:option, build_fluxkernels:path).
%
%   Folder names: compilers are started through a shell, so no folder name
%   of the caller's reaches one. Modules are built in a scratch folder and
%   copied to OUTDIR by MATLAB or Octave itself, so OUTDIR may hold any
%   character. In Octave the compiler sees the toolbox through a link in the
%   scratch folder, so its folder may too. In MATLAB the toolbox's folder is
%   passed to mex, and a name holding a character that a shell acts on
%   (" ' ` $ % ! ; & | < > * ? ^, a control character, or \ outside
%   Windows) is refused with build_fluxkernels:path before anything is
%   built.
%
%   Example
%     build_fluxkernels(fullfile(tempdir, 'fk'), 'modules', {'legendreke'});
%     addpath(fullfile(tempdir, 'fk'));
%     legendreke([0.1; 0.5], 1)      % 1.6124 1.8541
%
%   See also fluxkernels, mex.
root = fileparts(mfilename('fullpath'));
if nargin < 1 || isempty(outdir)
  outdir = fullfile(root, 'build', 'mex');
end
opt = struct('modules', {{}}, 'verbose', false);
if mod(numel(varargin), 2) ~= 0
  error('build_fluxkernels:option', 'build_fluxkernels: options come as NAME, VALUE pairs');
end
for k = 1:2:numel(varargin)
  name = lower(varargin{k});
  if ~ischar(name) || ~isfield(opt, name)
    error('build_fluxkernels:option', 'build_fluxkernels: unknown option ''%s''', num2str(varargin{k}));
  end
  opt.(name) = varargin{k+1};
end

in_octave = exist('OCTAVE_VERSION', 'builtin') ~= 0;
list = module_list(fullfile(root, 'cmake', 'module_list.cmake'));
if ~isempty(opt.modules)
  unknown = setdiff(opt.modules, {list.name});
  if ~isempty(unknown)
    error('build_fluxkernels:option', 'build_fluxkernels: no module named %s', strjoin(unknown, ', '));
  end
  list = list(ismember({list.name}, opt.modules));
end
if in_octave
  list = list(strcmp({list.kind}, 'function'));
else
  check_compiler();
  % mex names the sources and the include folder to a compiler's command
  % line; OUTDIR never reaches one (modules are built in a scratch folder
  % and copied).
  check_path(root, 'the toolbox folder');
end

if ~exist(outdir, 'dir')
  mkdir(outdir);
end
here = pwd();
cd(outdir);
outdir = pwd();  % absolute: the build runs in another folder
cd(here);
blockdir = fullfile(outdir, 'blocks');
if any(strcmp({list.kind}, 'block')) && ~exist(blockdir, 'dir')
  mkdir(blockdir);
end

% Object files and the modules, until they load, go to a scratch folder,
% never into the source tree.
work = tempname();
mkdir(work);
cleanup = onCleanup(@() leave(here, work));
cd(work);
% Octave's mkoctfile puts its arguments in double quotes for a shell, and
% the commands it runs itself quote nothing: the compiler sees the toolbox
% as src/ through a link in the scratch folder, and every name it gets is
% relative.
src = root;
if in_octave
  [err, msg] = symlink(root, fullfile(work, 'src'));
  if err == 0
    src = 'src';
  else
    check_path(root, sprintf('the toolbox folder (no link to it: %s)', msg));
  end
end

result = struct('name', {}, 'kind', {}, 'ok', {}, 'message', {});
for k = 1:numel(list)
  m = list(k);
  if strcmp(m.kind, 'block')
    dest = blockdir;
  else
    dest = outdir;
  end
  try
    if in_octave
      file = build_octave(src, m, opt.verbose);
    else
      file = build_matlab(src, m, opt.verbose);
    end
    check_built(m, file);
    install_file(file, dest);
    copy_help(root, m.name, dest);
    result(end+1) = struct('name', m.name, 'kind', m.kind, 'ok', true, 'message', ''); %#ok<AGROW>
    fprintf('built   %-16s %s\n', m.name, dest);
  catch err
    message = err.message;
    if isempty(message)
      message = 'failed with no message';
    end
    result(end+1) = struct('name', m.name, 'kind', m.kind, 'ok', false, 'message', message); %#ok<AGROW>
    fprintf('FAILED  %-16s %s\n', m.name, message);
  end
end

% The helpers, the free-boundary equilibrium functions, the contents and the
% fallback of a module that did not build.
for folder = {'mhelpers', 'equilibrium'}
  helpers = dir(fullfile(root, folder{1}, '*.m'));
  for k = 1:numel(helpers)
    if ~strcmp(helpers(k).name, 'Contents.m')
      copy_file(fullfile(root, folder{1}, helpers(k).name), fullfile(outdir, helpers(k).name));
    end
  end
end
copy_file(fullfile(root, 'mhelpers', 'Contents.m'), fullfile(outdir, 'fluxkernels.m'));
dirs = {outdir};
if exist(blockdir, 'dir')
  dirs{end+1} = blockdir;
end
for k = 1:numel(dirs)
  if ~exist(fullfile(dirs{k}, 'private'), 'dir')
    mkdir(fullfile(dirs{k}, 'private'));
  end
  copy_file(fullfile(root, 'help', 'private', 'missingmodule.m'), ...
            fullfile(dirs{k}, 'private', 'missingmodule.m'));
end

fprintf('%d built, %d failed; addpath(''%s'')\n', nnz([result.ok]), nnz(~[result.ok]), ...
        strrep(outdir, '''', ''''''));
if nargout == 0
  clear result
end
end

function list = module_list(file)
% The modules as cmake/module_list.cmake names them, one call per line:
%   add_function_module(NAME SUBSYSTEM SOURCE [LINALG])
%   add_block_module(NAME SUBSYSTEM SOURCE [LINALG])
text = fileread(file);
calls = regexp(text, '(?m)^\s*add_(function|block)_module\(\s*(\w+)\s+(\w+)\s+([\w.]+)\s*(LINALG)?\s*\)', 'tokens');
if isempty(calls)
  error('build_fluxkernels:moduleList', 'build_fluxkernels: no module found in %s', file);
end
list = struct('name', {}, 'kind', {}, 'source', {}, 'linalg', {});
for k = 1:numel(calls)
  c = calls{k};
  if numel(c) < 5
    c{5} = '';
  end
  list(end+1) = struct('name', c{2}, 'kind', c{1}, 'source', fullfile(c{3}, c{4}), ...
                       'linalg', strcmp(c{5}, 'LINALG')); %#ok<AGROW>
end
% The equilibrium gateway that the eq* functions call: not a kernel module;
% built from its source with the equilibrium core's (core_sources).
list(end+1) = struct('name', 'eqcore', 'kind', 'function', ...
                     'source', fullfile('equilibrium', 'eqcore_gateway.cpp'), 'linalg', true);
end

function files = core_sources(root, m)
% The equilibrium core's sources, for the gateway that stands on them.
files = {};
if strcmp(m.name, 'eqcore')
  core = dir(fullfile(root, 'eqcore', '*.cpp'));
  files = fullfile(root, 'eqcore', {core.name});
end
end

function check_compiler()
% The sources need a GCC-compatible compiler (vector extensions, attributes).
cc = mex.getCompilerConfigurations('C++', 'Selected');
if isempty(cc)
  error('build_fluxkernels:compiler', 'build_fluxkernels: no C++ compiler is selected; run mex -setup C++');
end
if ~isempty(regexpi(cc(1).ShortName, '^MSVC', 'once'))
  error('build_fluxkernels:compiler', ['build_fluxkernels: %s cannot compile the kernels (GCC vector ' ...
        'extensions); select MinGW-w64 with mex -setup C++'], cc(1).Name);
end
end

function file = build_octave(src, m, verbose)
% Octave's mex, with the flags of mkoctfile's own configuration and the
% arithmetic flags added; BLAS and LAPACK as Octave links them. The module
% is written into the current (scratch) folder.
file = [m.name '.mex'];
args = [{'--mex', '-DHOST_OCTAVE', ['-I' src], '-o', file, ...
         fullfile(src, m.source), fullfile(src, 'gateway', 'gateway.cpp')}, core_sources(src, m)];
if m.linalg
  args = [args, {fullfile(src, 'gateway', 'linalg.cpp')}, ...
          strsplit(strtrim([mkoctfile('-p', 'LAPACK_LIBS') ' ' mkoctfile('-p', 'BLAS_LIBS')]))];
end
if isunix() && ~ismac()
  args = [args, {['-Wl,--version-script=' fullfile(src, 'cmake', 'module.map')]}];
end
if verbose
  args = [{'-v'}, args];
end
old = getenv('CXXFLAGS');
restore = onCleanup(@() setenv('CXXFLAGS', old));
setenv('CXXFLAGS', [strtrim(mkoctfile('-p', 'CXXFLAGS')) ' ' gnu_flags()]);
% mkoctfile's own warning on failure would repeat what is reported here.
state = warning('off', 'all');
[out, status] = mkoctfile(args{:});
warning(state);
out = strtrim(out);
if verbose && ~isempty(out)
  disp(out);
end
if status ~= 0
  % An empty message would raise nothing: the status always goes in it.
  error('build_fluxkernels:compile', 'mkoctfile exited with status %d%s', status, ...
        prefix_lines(out));
end
end

function file = build_matlab(src, m, verbose)
% MATLAB's mex: the R2017b interface for function modules, the 32-bit
% compatible one for blocks (their frame is written for it), MATLAB's own
% BLAS and LAPACK with 64-bit integers where a module calls them. The module
% is written into the current (scratch) folder.
sources = [{fullfile(src, m.source)}, core_sources(src, m)];
args = {['-I' src], '-output', m.name};
if strcmp(m.kind, 'block')
  args = [{'-compatibleArrayDims', ['-I' fullfile(matlabroot, 'simulink', 'include')]}, args];
  sources{end+1} = fullfile(src, 'blocks', 'kernels.cpp');
else
  args = [{'-R2017b'}, args];
  sources{end+1} = fullfile(src, 'gateway', 'gateway.cpp');
end
if m.linalg
  sources{end+1} = fullfile(src, 'gateway', 'linalg.cpp');
  args = [args, {'-DBLAS_ILP64', '-lmwlapack', '-lmwblas'}];
end
% GCC on Linux, clang on macOS and MinGW-w64 on Windows all take their
% options from CXXFLAGS in mex's configurations.
args = [args, {['CXXFLAGS=$CXXFLAGS ' gnu_flags()]}];
if verbose
  args = [{'-v'}, args];
else
  args = [{'-silent'}, args];
end
mex(args{:}, sources{:});
file = [m.name '.' mexext()];
end

function check_built(m, file)
% A compiler can stop with success and no output, or write a file that is
% no module: the module counts as built only when its file is there and a
% call with no arguments reaches it (its answer is its own refusal, or for
% a block whatever Simulink's frame answers, but never a loading error).
if exist(fullfile(pwd(), file), 'file') ~= 2 && exist(fullfile(pwd(), file), 'file') ~= 3
  error('build_fluxkernels:compile', 'the compiler reported success but wrote no %s', file);
end
clear(m.name);
reached = true;
why = '';
try
  feval(m.name);
catch err
  if strcmp(m.kind, 'function')
    reached = strncmp(err.identifier, [m.name ':'], numel(m.name) + 1);
  else
    reached = isempty(regexp(err.identifier, '^(MATLAB:mex|Octave:mex)', 'once'));
  end
  why = err.message;
end
clear(m.name);
if ~reached
  error('build_fluxkernels:load', '%s was written but does not load: %s', file, ...
        strtrim([why ' ']));
end
end

function install_file(file, dest)
% Written beside the old module under another name, then renamed over it:
% a module already loaded from dest keeps its own file until it is cleared.
target = fullfile(dest, file);
staged = [target '.new'];
copy_file(file, staged);
if exist('OCTAVE_VERSION', 'builtin') ~= 0
  [err, msg] = rename(staged, target);
  if err ~= 0
    delete(staged);
    error('build_fluxkernels:install', 'cannot put %s in place: %s', target, msg);
  end
else
  [done, msg] = movefile(staged, target, 'f');
  if ~done
    delete(staged);
    error('build_fluxkernels:install', 'cannot put %s in place: %s', target, msg);
  end
end
end

function copy_file(from, to)
% A byte-for-byte copy by the host itself: copyfile runs a shell in Octave.
in = open_file(from, 'r');
bytes = fread(in, Inf, 'uint8=>uint8');
fclose(in);
out = open_file(to, 'w');
count = fwrite(out, bytes, 'uint8');
fclose(out);
if count ~= numel(bytes)
  error('build_fluxkernels:install', 'wrote %d of the %d bytes of %s', count, numel(bytes), to);
end
end

function fid = open_file(name, mode)
[fid, msg] = fopen(name, mode);
if fid < 0
  error('build_fluxkernels:install', 'cannot open %s (%s): %s', name, mode, msg);
end
end

function check_path(p, what)
% Refuses a folder name that a shell would act on, inside double quotes or
% out of them (mex's quoting is not documented).
bad = '"''`$%!;&|<>*?^';
if ~ispc()
  bad = [bad '\'];
end
hit = p(ismember(p, bad) | p < 32 | p == 127);
if ~isempty(hit)
  error('build_fluxkernels:path', ['build_fluxkernels: %s holds %s, which a shell ' ...
        'would act on: %s'], what, describe_chars(unique(hit)), p);
end
end

function t = describe_chars(c)
t = '';
for k = 1:numel(c)
  if c(k) < 32 || c(k) == 127
    t = [t sprintf(' char(%d)', double(c(k)))]; %#ok<AGROW>
  else
    t = [t ' ' c(k)]; %#ok<AGROW>
  end
end
t = strtrim(t);
end

function t = prefix_lines(out)
% The compiler's output after a colon and a new line, or nothing.
if isempty(out)
  t = ' and printed nothing';
else
  t = sprintf(':\n%s', out);
end
end

function leave(here, work)
cd(here);
rmdir(work, 's');
end

function f = gnu_flags()
f = '-std=c++17 -fvisibility=hidden -Wno-psabi -ffp-contract=off -fno-fast-math';
end

function copy_help(root, name, dest)
help = fullfile(root, 'help', [name '.m']);
if exist(help, 'file')
  copy_file(help, fullfile(dest, [name '.m']));
end
end
