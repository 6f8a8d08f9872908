function result = build_fluxkernels(outdir, varargin)
% BUILD_FLUXKERNELS  Build every module of the toolbox with mex, in MATLAB or Octave.
%
%   build_fluxkernels
%   build_fluxkernels(OUTDIR)
%   build_fluxkernels(OUTDIR, 'modules', NAMES, 'verbose', TF)
%   result = build_fluxkernels(...)
%
%   Compiles every function module named in cmake/module_list.cmake into
%   OUTDIR (default: the folder mex/ beside this file) and copies its help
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
%   A line is printed for each module, built or failed (with the compiler's
%   message), and a summary at the end. result is a struct array with fields
%   name, kind ('function' or 'block'), ok and message. A failed module does
%   not stop the others; the function only raises an error when it cannot
%   start (build_fluxkernels:compiler, build_fluxkernels:moduleList,
%   build_fluxkernels:option).
%
%   Example
%     build_fluxkernels(fullfile(tempdir, 'fk'), 'modules', {'legendreke'});
%     addpath(fullfile(tempdir, 'fk'));
%     legendreke([0.1; 0.5], 1)      % 1.6124 1.8541
%
%   See also fluxkernels, mex.
root = fileparts(mfilename('fullpath'));
if nargin < 1 || isempty(outdir)
  outdir = fullfile(root, 'mex');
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

% Object files go to a scratch folder, never into the source tree.
work = tempname();
mkdir(work);
cleanup = onCleanup(@() leave(here, work));
cd(work);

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
      build_octave(root, m, dest, opt.verbose);
    else
      build_matlab(root, m, dest, opt.verbose);
    end
    copy_help(root, m.name, dest);
    result(end+1) = struct('name', m.name, 'kind', m.kind, 'ok', true, 'message', ''); %#ok<AGROW>
    fprintf('built   %-16s %s\n', m.name, dest);
  catch err
    result(end+1) = struct('name', m.name, 'kind', m.kind, 'ok', false, 'message', err.message); %#ok<AGROW>
    fprintf('FAILED  %-16s %s\n', m.name, err.message);
  end
end

% The helpers, the free-boundary equilibrium functions, the contents and the
% fallback of a module that did not build.
for folder = {'mhelpers', 'equilibrium'}
  helpers = dir(fullfile(root, folder{1}, '*.m'));
  for k = 1:numel(helpers)
    if ~strcmp(helpers(k).name, 'Contents.m')
      copyfile(fullfile(root, folder{1}, helpers(k).name), outdir);
    end
  end
end
copyfile(fullfile(root, 'mhelpers', 'Contents.m'), fullfile(outdir, 'fluxkernels.m'));
dirs = {outdir};
if exist(blockdir, 'dir')
  dirs{end+1} = blockdir;
end
for k = 1:numel(dirs)
  if ~exist(fullfile(dirs{k}, 'private'), 'dir')
    mkdir(fullfile(dirs{k}, 'private'));
  end
  copyfile(fullfile(root, 'help', 'private', 'missingmodule.m'), fullfile(dirs{k}, 'private'));
end

fprintf('%d built, %d failed; addpath(''%s'')\n', nnz([result.ok]), nnz(~[result.ok]), outdir);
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

function build_octave(root, m, dest, verbose)
% Octave's mex, with the flags of mkoctfile's own configuration and the
% arithmetic flags added; BLAS and LAPACK as Octave links them.
core = core_sources(root, m);
args = [{'--mex', '-DHOST_OCTAVE', ['-I' root], '-o', fullfile(dest, [m.name '.mex']), ...
         fullfile(root, m.source), fullfile(root, 'gateway', 'gateway.cpp')}, core];
if m.linalg
  args = [args, {fullfile(root, 'gateway', 'linalg.cpp')}, ...
          strsplit(strtrim([mkoctfile('-p', 'LAPACK_LIBS') ' ' mkoctfile('-p', 'BLAS_LIBS')]))];
end
if isunix() && ~ismac()
  args = [args, {['-Wl,--version-script=' fullfile(root, 'cmake', 'module.map')]}];
end
if verbose
  args = [{'-v'}, args];
end
old = getenv('CXXFLAGS');
restore = onCleanup(@() setenv('CXXFLAGS', old));
setenv('CXXFLAGS', [strtrim(mkoctfile('-p', 'CXXFLAGS')) ' ' gnu_flags()]);
[out, status] = mkoctfile(args{:});
if status ~= 0
  error('build_fluxkernels:compile', '%s', strtrim(out));
end
end

function build_matlab(root, m, dest, verbose)
% MATLAB's mex: the R2017b interface for function modules, the 32-bit
% compatible one for blocks (their frame is written for it), MATLAB's own
% BLAS and LAPACK with 64-bit integers where a module calls them.
sources = [{fullfile(root, m.source)}, core_sources(root, m)];
args = {['-I' root], '-outdir', dest, '-output', m.name};
if strcmp(m.kind, 'block')
  args = [{'-compatibleArrayDims', ['-I' fullfile(matlabroot, 'simulink', 'include')]}, args];
  sources{end+1} = fullfile(root, 'blocks', 'kernels.cpp');
else
  args = [{'-R2017b'}, args];
  sources{end+1} = fullfile(root, 'gateway', 'gateway.cpp');
end
if m.linalg
  sources{end+1} = fullfile(root, 'gateway', 'linalg.cpp');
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
end

function leave(here, work)
cd(here);
rmdir(work, 's');
end

function f = gnu_flags()
f = '-std=c++17 -fvisibility=hidden -ffp-contract=off -fno-fast-math';
end

function copy_help(root, name, dest)
help = fullfile(root, 'help', [name '.m']);
if exist(help, 'file')
  copyfile(help, dest);
end
end
