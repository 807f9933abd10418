function build_toolbox(outdir)
%BUILD_TOOLBOX  Compiles the solver modules from source with this host's mex compiler.
%
%   build_toolbox          builds m_sp_trelvic, m_trelvic, m_dorvel,
%                          m_dorvel_box, m_lasso_gap, m_qp_residual and
%                          m_check_pair (the certificates and the check of A
%                          and At), m_lasso (the engine of trelvic_lasso and
%                          trelvic_path), m_lasso_folds (trelvic_cv's fits
%                          side by side) and m_qp (trelvic_qp's engine) into
%                          the folder of this file, beside their help files
%                          and the functions over them
%   build_toolbox(outdir)  builds them into outdir
%
%   Run it in GNU Octave (needs mkoctfile: Debian's liboctave-dev) on Linux
%   or macOS, or in MATLAB (needs a C++20 compiler set up for mex) on Linux,
%   macOS or Windows; the solvers use POSIX threads, which on Windows only
%   the MinGW-w64 compiler provides (choose it with mex -setup C++; Microsoft
%   Visual C++ is refused). Then put the folder on the path:
%
%     addpath('/path/to/toolbox')
%     help m_sp_trelvic
%
%   The sources are read from the src and host folders beside this folder.
%   Every product and sum is rounded by itself (-ffp-contract=off), so that
%   one worker gives the same bits on any host. m_qp's Newton steps call
%   the host's LAPACK and BLAS (Octave's own, as mkoctfile names them;
%   MATLAB's libmwlapack and libmwblas, with 64-bit integers), whose last
%   bits may differ from one host's libraries to another's.
%
%   With outdir, put this folder on the path too, for the functions
%   (trelvic_lasso, trelvic_path, trelvic_cv, trelvic_plot, trelvic_qp,
%   dorvel_solve).
%
%   See also m_sp_trelvic, m_trelvic, m_dorvel, m_dorvel_box, m_lasso_gap,
%   m_qp_residual, m_check_pair, m_lasso, m_lasso_folds, m_qp.

here = fileparts(mfilename('fullpath'));
root = fileparts(here);
if nargin < 1
    outdir = here;
end
if ispc && exist('OCTAVE_VERSION', 'builtin')
    error('build_toolbox: the solvers need POSIX threads; build them on Linux or macOS.');
end
if ~exist(outdir, 'dir')
    mkdir(outdir);
end

% Each module: its gateway (in src/mex), its solver sources (paths under src),
% and the sources every module shares.
lasso = strcat('engines/', {'lasso', 'lasso_columns', 'lasso_sweep', 'lasso_certificate', 'lasso_projection', ...
                              'certify'});
qp = strcat('engines/', {'qp', 'qp_check', 'qp_newton', 'tiled_cholesky', 'lapack'});
modules = {'m_sp_trelvic', {'core/sp_trelvic'}; 'm_trelvic', {'core/trelvic'}; 'm_dorvel', {'core/dorvel'}; ...
           'm_dorvel_box', {'core/dorvel'}; 'm_lasso_gap', {'engines/certify'}; ...
           'm_qp_residual', {'engines/certify'}; 'm_check_pair', {'engines/certify'}; ...
           'm_lasso', lasso; 'm_lasso_folds', [lasso, {'engines/lasso_folds'}]; 'm_qp', qp};
shared = {'mex/gateway', 'mex/front_end', 'core/utl', 'core/epoch_driver'};
if ismac
    % macOS has no POSIX barrier.
    shared{end + 1} = 'core/barrier_fallback';
end
src = fullfile(root, 'src');
% The include folders of the layers, and the host's declarations.
includes = strcat('-I', {fullfile(src, 'core'), fullfile(src, 'engines'), fullfile(src, 'mex'), ...
                         fullfile(root, 'host')});

for k = 1:size(modules, 1)
    name = modules{k, 1};
    sources = fullfile(src, strcat([{['mex/' name]}, modules{k, 2}, shared], '.cpp'));
    if exist('OCTAVE_VERSION', 'builtin')
        build_in_octave(name, sources, includes, fullfile(src, 'mex', 'module.map'), outdir);
    else
        build_in_matlab(name, sources, includes, outdir);
    end
    fprintf('built %s in %s\n', name, outdir);
end
fprintf('use it with: addpath(''%s'')\n', outdir);
end

function build_in_octave(name, sources, includes, exportMap, outdir)
% mkoctfile takes the compiler flags from CXXFLAGS, in place of Octave's own.
flags = '-O2 -std=c++20 -ffp-contract=off';
linkOptions = {};
if ~ismac
    % Keeps the module unloadable, so that clear restarts its random
    % sequence, and exports mexFunction alone.
    flags = [flags ' -fno-gnu-unique'];
    linkOptions = {['-Wl,--version-script=' exportMap]};
end
previous = getenv('CXXFLAGS');
restore = onCleanup(@() restore_variable('CXXFLAGS', previous));
setenv('CXXFLAGS', flags);
lapack = [strsplit(strtrim(mkoctfile('-p', 'LAPACK_LIBS'))), strsplit(strtrim(mkoctfile('-p', 'BLAS_LIBS')))];
lapack = lapack(~cellfun(@isempty, lapack));
mkoctfile('--mex', '-DHOST_OCTAVE', '-Wall', '-Wextra', includes{:}, linkOptions{:}, ...
          '-o', fullfile(outdir, [name '.mex']), sources{:}, lapack{:});
end

function restore_variable(name, value)
if isempty(value)
    unsetenv(name);
else
    setenv(name, value);
end
end

function build_in_matlab(name, sources, includes, outdir)
% mex defines MATLAB_MEX_FILE itself; -largeArrayDims selects the 64-bit
% dimension and index forms that the gateways read.
flags = '-std=c++20 -ffp-contract=off -Wall -Wextra';
linkOptions = {};
if ispc
    require_mingw();
    % winpthreads and the C++ runtime linked in: the module needs no
    % MinGW-w64 DLL beside it.
    flags = [flags ' -pthread'];
    linkOptions = {'LDFLAGS=$LDFLAGS -static -pthread'};
elseif ~ismac
    flags = [flags ' -fno-gnu-unique'];
end
% MATLAB's LAPACK and BLAS take 64-bit integers.
mex('-largeArrayDims', ['CXXFLAGS=$CXXFLAGS ' flags], linkOptions{:}, includes{:}, '-DENGINES_LAPACK_ILP64', ...
    '-outdir', outdir, '-output', name, sources{:}, '-lmwlapack', '-lmwblas');
end

function require_mingw()
compiler = mex.getCompilerConfigurations('C++', 'Selected');
if isempty(compiler)
    error(['build_toolbox: no C++ compiler is set up for mex; run mex -setup C++ and choose ' ...
           'MinGW64 Compiler (C++).']);
end
if isempty(strfind(lower([compiler(1).ShortName ' ' compiler(1).Name]), 'mingw'))
    error(['build_toolbox: mex uses %s, which has no POSIX threads; the solvers need MinGW-w64 on ' ...
           'Windows: run mex -setup C++ and choose MinGW64 Compiler (C++).'], compiler(1).Name);
end
end
