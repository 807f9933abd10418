function functions_bench(data, sparseProblems, denseProblems, opts)
%FUNCTIONS_BENCH  Times trelvic_path, trelvic_lasso and trelvic_qp against their peers, every result certified here.
%   functions_bench(data, sparseProblems, denseProblems, opts), with the
%   toolbox on the path; data holds the problems of functions_problems.py.
%   sparseProblems: rows {name, lambdaMinRatio}; denseProblems: names.
%   opts: side ('both', 'ours' or 'peers'), workers (of the paths and
%   trelvic_lasso), qpWorkers (of trelvic_qp and the threads of FISTA),
%   numLambda, repeats, budget (seconds after which a system's runs stop
%   repeating), limit (seconds after which a peer run gives up, and a ladder
%   of settings stops), qpMaxEpochs, python, rscript, bench (this folder).
%
%   Every system's result, ours and the peers', is judged by
%   functions_certify. A peer runs at the loosest setting of its ladder
%   (tolerances half a decade apart, or epoch counts doubling) whose result
%   passes; the run that found it is the first of its repeats. Writes
%   sparse.csv and qp.csv into data, a row as soon as it is measured.
sparseFile = open_csv(fullfile(data, 'sparse.csv'), ['problem,m,n,nnz,variant,task,system,threads,setting,' ...
                      'runs,best_s,median_s,lambdas,columns,certified,max_relgap,epochs']);
for k = 1:size(sparseProblems, 1)
  bench_sparse(sparseFile, data, sparseProblems{k, 1}, sparseProblems{k, 2}, opts);
end
fclose(sparseFile);
qpFile = open_csv(fullfile(data, 'qp.csv'), ['problem,p,lambda_rel,box,system,threads,setting,runs,best_s,' ...
                  'reached,residual,objective,iterations']);
for k = 1:numel(denseProblems)
  bench_dense(qpFile, data, denseProblems{k}, opts);
end
fclose(qpFile);
end

% ---- the sparse problems: trelvic_path and trelvic_lasso ----

% The path on a grid of numLambda values log-spaced from lambda_max down to
% lambdaMinRatio*lambda_max, the same for every system, and one lambda,
% lambda_max/20; x free and x >= 0.
function bench_sparse(fid, data, name, lambdaMinRatio, opts)
prob = problem_files('sparse', fullfile(data, name));
prob.name = name;
g = prob.At * prob.b;
variants = {'free', -Inf, max(abs(g)); 'nonneg', 0, max([0; g])};
for v = 1:size(variants, 1)
  lower = variants{v, 2};
  lambdaMax = variants{v, 3};
  grid = lambdaMax * logspace(0, log10(lambdaMinRatio), opts.numLambda)';
  cases = {'path', grid; 'lasso', lambdaMax / 20};
  for c = 1:size(cases, 1)
    job = struct('task', cases{c, 1}, 'variant', variants{v, 1}, 'lower', lower, 'lambda', cases{c, 2});
    job.bounds = {[], []};
    if lower == 0
      job.bounds = {zeros(size(prob.A, 2), 1), []};
    end
    if ~strcmp(opts.side, 'peers')
      for t = opts.workers
        write_sparse_row(fid, prob, job, sprintf('trelvic_%s', job.task), t, '', time_ours_sparse(prob, job, t, opts));
      end
    end
    if ~strcmp(opts.side, 'ours')
      time_peers_sparse(fid, data, prob, job, opts);
    end
  end
end
end

% Runs of the function at t workers, each certified.
function r = time_ours_sparse(prob, job, t, opts)
r = struct('times', [], 'epochs', 0, 'stats', []);
while numel(r.times) < opts.repeats && (isempty(r.times) || sum(r.times) < opts.budget)
  tic;
  if strcmp(job.task, 'path')
    [X, info] = trelvic_path(prob.A, prob.b, 'At', prob.At, 'Lower', job.lower, 'Lambda', job.lambda, ...
                             'Threads', t, 'Display', 'off');
  else
    [X, info] = trelvic_lasso(prob.A, prob.b, job.lambda, 'At', prob.At, 'Lower', job.lower, 'Threads', t, ...
                              'Display', 'off');
  end
  r.times(end + 1) = toc;
  r.epochs = sum(info.epochs);
  r.stats = certify_columns(prob, job, X, opts);
end
say_now('  %s %s %s, %d workers: %.3f s, %d of %d certified\n', prob.name, job.variant, job.task, t, min(r.times), ...
    r.stats.certified, numel(job.lambda));
end

% The relative gap of every column, by the one judge.
function stats = certify_columns(prob, job, X, opts)
K = numel(job.lambda);
relgap = Inf(K, 1);
for k = 1:min(K, size(X, 2))
  relgap(k) = functions_certify('gap', max(opts.workers), prob.A, prob.At, prob.b, full(X(:, k)), job.lambda(k), ...
                                job.bounds{:});
end
stats = struct('columns', size(X, 2), 'certified', nnz(relgap <= opts.tol), 'maxRelgap', max(relgap));
stats.ok = stats.certified == K;
end

function write_sparse_row(fid, prob, job, system, threads, setting, r)
[m, n] = size(prob.A);
fprintf(fid, '%s,%d,%d,%d,%s,%s,%s,%d,%s,%d,%.5f,%.5f,%d,%d,%d,%.3e,%d\n', prob.name, m, n, nnz(prob.A), ...
        job.variant, job.task, system, threads, setting, numel(r.times), min(r.times), median(r.times), ...
        numel(job.lambda), r.stats.columns, r.stats.certified, r.stats.maxRelgap, r.epochs);
flush_file(fid);
end

% glmnet at the loosest thresh that gets every column certified, then
% scikit-learn's lasso_path (the path alone) at a tol from the optimum that
% glmnet's last column reached: its gap, below tol*||b||^2, is then within
% the certificate's at that column, the smallest optimum of the grid.
function time_peers_sparse(fid, data, prob, job, opts)
work = fullfile(data, 'work');
base = fullfile(work, sprintf('%s_%s_%s', prob.name, job.variant, job.task));
lambdaFile = [base '.lambda'];
problem_files('write', lambdaFile, job.lambda);
problem = fullfile(data, prob.name);
n = size(prob.A, 2);
certify = @(out) certify_columns(prob, job, problem_files('columns', out, n), opts);
glmnetCommand = @(thresh, repeats, out) sprintf('OPENBLAS_NUM_THREADS=1 %s %s %s %s %g %.1e %d %g %s', ...
                                                opts.rscript, fullfile(opts.bench, 'functions_glmnet.R'), problem, ...
                                                lambdaFile, job.lower, thresh, repeats, opts.budget, out);
[r, setting] = calibrated_peer(['glmnet ' prob.name], glmnetCommand, 10 .^ -(7:0.5:20), certify, ...
                               [base '_glmnet'], opts);
write_sparse_row(fid, prob, job, 'glmnet', 1, sprintf('%.1e', setting), r);
say_now('  %s %s %s, glmnet thresh %.1e: %.3f s, %d of %d certified\n', prob.name, job.variant, job.task, setting, ...
    min(r.times), r.stats.certified, numel(job.lambda));
if ~strcmp(job.task, 'path')
  return
end
X = problem_files('columns', [base '_glmnet'], n);
[~, primal] = functions_certify('gap', max(opts.workers), prob.A, prob.At, prob.b, full(X(:, end)), ...
                                job.lambda(end), job.bounds{:});
tol0 = opts.tol * primal / (prob.b' * prob.b);
sklearnCommand = @(tol, repeats, out) sprintf(['OPENBLAS_NUM_THREADS=1 %s %s lasso_path --problem %s ' ...
                                               '--lambdas %s --lower=%g --setting %.3e --repeats %d ' ...
                                               '--budget %g --out %s'], opts.python, ...
                                              fullfile(opts.bench, 'functions_peers.py'), problem, lambdaFile, ...
                                              job.lower, tol, repeats, opts.budget, out);
[r, setting] = calibrated_peer(['lasso_path ' prob.name], sklearnCommand, tol0 * 10 .^ -(0:0.5:4), certify, ...
                               [base '_sklearn'], opts);
write_sparse_row(fid, prob, job, 'lasso_path', 1, sprintf('%.2e', setting), r);
say_now('  %s %s path, lasso_path tol %.2e: %.3f s, %d of %d certified\n', prob.name, job.variant, setting, ...
    min(r.times), r.stats.certified, numel(job.lambda));
end

% ---- the dense QPs: trelvic_qp ----

% lambda 0 and 0.1*max|c|, boxes [-1, 1] and [0, Inf): trelvic_qp at
% qpWorkers, FISTA at as many BLAS threads, scikit-learn's Gram solver on
% one thread where it can take the box ([0, Inf) only).
function bench_dense(fid, data, name, opts)
prefix = fullfile(data, name);
dims = problem_files('dims', prefix);
p = dims(2);
prob.name = name;
prob.Q = reshape(problem_files('read', [prefix '.Q'], 'double'), p, p);
prob.c = problem_files('read', [prefix '.c'], 'double');
boxes = {'[-1,1]', 'box', -1, 1; '[0,Inf)', 'nonneg', 0, Inf};
for lambdaRel = [0, 0.1]
  for bx = 1:size(boxes, 1)
    job = struct('lambdaRel', lambdaRel, 'lambda', lambdaRel * max(abs(prob.c)), 'box', boxes{bx, 1}, ...
                 'tag', boxes{bx, 2}, 'lower', boxes{bx, 3}, 'upper', boxes{bx, 4});
    job.bounds = {job.lower * ones(p, 1), job.upper * ones(p, 1)};
    if job.upper == Inf
      job.bounds{2} = [];
    end
    if ~strcmp(opts.side, 'peers')
      for t = opts.qpWorkers
        write_qp_row(fid, prob, job, 'trelvic_qp', t, '', time_ours_qp(prob, job, t, opts));
      end
    end
    if ~strcmp(opts.side, 'ours')
      time_peers_qp(fid, prefix, prob, job, opts);
    end
  end
end
end

function r = time_ours_qp(prob, job, t, opts)
r = struct('times', []);
while numel(r.times) < opts.repeats && (isempty(r.times) || sum(r.times) < opts.budget)
  tic;
  [x, info] = trelvic_qp(prob.Q, prob.c, 'Lambda', job.lambda, 'Lower', job.lower, 'Upper', job.upper, ...
                         'Tol', opts.qpTol, 'Threads', t, 'MaxEpochs', opts.qpMaxEpochs, 'Display', 'off');
  r.times(end + 1) = toc;
  r.epochs = info.epochs;
  r.stats = certify_qp(prob, job, x, opts);
end
say_now('  %s lambda %g %s, trelvic_qp %d workers: %.3f s, %d epochs, residual %.2e\n', prob.name, job.lambdaRel, ...
    job.box, t, min(r.times), r.epochs, r.stats.residual);
end

function stats = certify_qp(prob, job, x, opts)
[residual, objective] = functions_certify('residual', max(opts.qpWorkers), prob.Q, prob.c, x, job.lambda, ...
                                          job.bounds{:});
stats = struct('residual', residual, 'objective', objective, 'ok', residual <= opts.qpTol);
end

function write_qp_row(fid, prob, job, system, threads, setting, r)
fprintf(fid, '%s,%d,%g,%s,%s,%d,%s,%d,%.5f,%d,%.3e,%.17g,%d\n', prob.name, numel(prob.c), job.lambdaRel, ...
        job.tag, system, threads, setting, numel(r.times), min(r.times), r.stats.ok, r.stats.residual, ...
        r.stats.objective, r.epochs);
flush_file(fid);
end

function time_peers_qp(fid, prefix, prob, job, opts)
work = fullfile(fileparts(prefix), 'work');
base = fullfile(work, sprintf('%s_%g_%s', prob.name, job.lambdaRel, job.tag));
certify = @(out) certify_qp(prob, job, problem_files('read', [out '.x'], 'double'), opts);
script = fullfile(opts.bench, 'functions_peers.py');
peer = @(solver, threads, args, repeats, out) sprintf(['OPENBLAS_NUM_THREADS=%d %s %s %s --problem %s ' ...
                                                       '--lambda %.17g --lower=%g --upper=%g --repeats %d ' ...
                                                       '--budget %g --limit %g --out %s %s'], threads, ...
                                                      opts.python, script, solver, prefix, job.lambda, job.lower, ...
                                                      job.upper, repeats, opts.budget, opts.limit, out, args);
for t = opts.qpWorkers
  make = @(tol, repeats, out) peer('fista', t, sprintf('--setting %.0e', tol), repeats, out);
  [r, setting] = calibrated_peer('FISTA', make, opts.qpTol * 10 .^ -(0:2), certify, ...
                                 sprintf('%s_fista%d', base, t), opts);
  write_qp_row(fid, prob, job, 'FISTA', t, sprintf('%.0e', setting), r);
  say_now('  %s lambda %g %s, FISTA %d threads: %.3f s, %d iterations, residual %.2e\n', prob.name, job.lambdaRel, ...
      job.box, t, min(r.times), r.epochs, r.stats.residual);
end
if job.lower ~= 0 || job.upper ~= Inf
  return
end
% Without an L1 term its gap cannot close: then the setting is its epoch
% count, doubled until the result passes.
if job.lambda == 0
  make = @(epochs, repeats, out) peer('gram_cd', 1, sprintf('--setting 0 --max-iter %d', epochs), repeats, out);
  ladder = 10 * 2 .^ (0:20);
  key = ['Gram epochs ' prob.name];
else
  make = @(tol, repeats, out) peer('gram_cd', 1, sprintf('--setting %.2e', tol), repeats, out);
  ladder = 10 .^ -(4:0.5:14);
  key = ['Gram tol ' prob.name];
end
[r, setting] = calibrated_peer(key, make, ladder, certify, [base '_gram'], opts);
write_qp_row(fid, prob, job, 'Gram CD', 1, sprintf('%.3g', setting), r);
say_now('  %s lambda %g %s, Gram CD setting %g: %.3f s, %d epochs, residual %.2e\n', prob.name, job.lambdaRel, ...
    job.box, setting, min(r.times), r.epochs, r.stats.residual);
end
