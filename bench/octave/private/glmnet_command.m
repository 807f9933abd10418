function command = glmnet_command(opts, task, varargin)
%GLMNET_COMMAND  The shell command that runs a task of bench/glmnet.R, on one thread of OpenBLAS.
%   glmnet_command(opts, 'path', problem, lambdaFile, lower, thresh, repeats, budget, out)
%   glmnet_command(opts, 'cv', problem, lambdaFile, foldIdFile, lower, thresh, task, out)
%   opts.rscript runs R, opts.bench is the folder of glmnet.R; the
%   arguments are those of glmnet.R's own help.
formats = struct('path', '%s %s %g %.1e %d %g %s', 'cv', '%s %s %s %g %.1e %s %s');
command = sprintf(['OPENBLAS_NUM_THREADS=1 %s %s %s ' formats.(task)], opts.rscript, ...
                  fullfile(opts.bench, 'glmnet.R'), task, varargin{:});
end
