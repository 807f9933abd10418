function functions_part(opts)
%FUNCTIONS_PART  Times trelvic_path, trelvic_lasso and trelvic_qp against their peers, every result certified here.
%   functions_part(opts), with the toolbox on the path. opts: problems (the
%   folder of bench/problems.py's files), data (where the results go; its
%   work/ folder holds the peers' answers), sparse (rows {name,
%   lambdaMinRatio}), dense (names), side ('both', 'ours' or 'peers'),
%   workers (of the paths and trelvic_lasso), qpWorkers (of trelvic_qp and
%   the threads of FISTA), numLambda, repeats, budget (seconds after which a
%   system's runs stop repeating), limit (seconds after which a peer run
%   gives up, and a ladder of settings stops), qpMaxEpochs, tol, qpTol,
%   python, rscript, bench (the folder of peers.py and glmnet.R).
%
%   Every system's result, ours and the peers', is judged by certify. A
%   peer runs at the loosest setting of its ladder (tolerances half a
%   decade apart, or epoch counts doubling) whose result passes; the run
%   that found it is the first of its repeats. Each case times our side,
%   then the peers', in the same run. Writes sparse.csv and qp.csv into
%   data, a row as soon as it is measured.
sparseFile = csv_file(fullfile(opts.data, 'sparse.csv'), ['problem,m,n,nnz,variant,task,system,threads,setting,' ...
                      'runs,best_s,median_s,lambdas,columns,certified,max_relgap,epochs']);
for k = 1:size(opts.sparse, 1)
  bench_sparse(sparseFile, opts.sparse{k, 1}, opts.sparse{k, 2}, opts);
end
sparseFile.close();
qpFile = csv_file(fullfile(opts.data, 'qp.csv'), ['problem,p,lambda_rel,box,system,threads,setting,runs,best_s,' ...
                  'reached,residual,objective,iterations']);
for k = 1:numel(opts.dense)
  bench_dense(qpFile, opts.dense{k}, opts);
end
qpFile.close();
end

% ---- the sparse problems: trelvic_path and trelvic_lasso ----

% The path on a grid of numLambda values log-spaced from lambda_max down to
% lambdaMinRatio*lambda_max, the same for every system, and one lambda,
% lambda_max/20; x free and x >= 0.
function bench_sparse(out, name, lambdaMinRatio, opts)
prob.file = fullfile(opts.problems, name);
[prob.A, prob.b] = problem_files('sparse', prob.file);
prob.At = prob.A';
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
        write_sparse_row(out, prob, job, sprintf('trelvic_%s', job.task), t, '', time_ours_sparse(prob, job, t, opts));
      end
    end
    if ~strcmp(opts.side, 'ours')
      time_peers_sparse(out, prob, job, opts);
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
say('  %s %s %s, %d workers: %.3f s, %d of %d certified\n', prob.name, job.variant, job.task, t, min(r.times), ...
    r.stats.certified, numel(job.lambda));
end

% The relative gap of every column, by the one judge.
function stats = certify_columns(prob, job, X, opts)
relgap = column_gaps(prob, X, job.lambda, job.bounds, max(opts.workers));
stats = struct('columns', size(X, 2), 'certified', nnz(relgap <= opts.tol), 'maxRelgap', max(relgap));
stats.ok = stats.certified == numel(job.lambda);
end

function write_sparse_row(out, prob, job, system, threads, setting, r)
[m, n] = size(prob.A);
out.row('%s,%d,%d,%d,%s,%s,%s,%d,%s,%d,%.5f,%.5f,%d,%d,%d,%.3e,%d\n', prob.name, m, n, nnz(prob.A), ...
        job.variant, job.task, system, threads, setting, numel(r.times), min(r.times), median(r.times), ...
        numel(job.lambda), r.stats.columns, r.stats.certified, r.stats.maxRelgap, r.epochs);
end

% glmnet at the loosest thresh that gets every column certified, then
% scikit-learn's lasso_path (the path alone) at a tol from the optimum that
% glmnet's last column reached: its gap, below tol*||b||^2, is then within
% the certificate's at that column, the smallest optimum of the grid.
function time_peers_sparse(out, prob, job, opts)
base = fullfile(opts.data, 'work', sprintf('%s_%s_%s', prob.name, job.variant, job.task));
lambdaFile = [base '.lambda'];
problem_files('write', lambdaFile, job.lambda);
problem = prob.file;
n = size(prob.A, 2);
judge = @(answer) certify_columns(prob, job, problem_files('columns', answer, n), opts);
glmnetCommand = @(thresh, repeats, answer) glmnet_command(opts, 'path', problem, lambdaFile, job.lower, thresh, ...
                                                          repeats, opts.budget, answer);
[r, setting] = calibrated_peer(['glmnet ' prob.name], glmnetCommand, 10 .^ -(7:0.5:20), judge, ...
                               [base '_glmnet'], opts);
write_sparse_row(out, prob, job, 'glmnet', 1, sprintf('%.1e', setting), r);
say('  %s %s %s, glmnet thresh %.1e: %.3f s, %d of %d certified\n', prob.name, job.variant, job.task, setting, ...
    min(r.times), r.stats.certified, numel(job.lambda));
if ~strcmp(job.task, 'path')
  return
end
X = problem_files('columns', [base '_glmnet'], n);
[~, primal] = certify('gap', max(opts.workers), prob.A, prob.At, prob.b, full(X(:, end)), job.lambda(end), ...
                      job.bounds{:});
tol0 = opts.tol * primal / (prob.b' * prob.b);
sklearnCommand = @(tol, repeats, answer) sprintf(['OPENBLAS_NUM_THREADS=1 %s %s lasso_path --problem %s ' ...
                                                  '--lambdas %s --lower=%g --setting %.3e --repeats %d ' ...
                                                  '--budget %g --out %s'], opts.python, ...
                                                 fullfile(opts.bench, 'peers.py'), problem, lambdaFile, ...
                                                 job.lower, tol, repeats, opts.budget, answer);
[r, setting] = calibrated_peer(['lasso_path ' prob.name], sklearnCommand, tol0 * 10 .^ -(0:0.5:4), judge, ...
                               [base '_sklearn'], opts);
write_sparse_row(out, prob, job, 'lasso_path', 1, sprintf('%.2e', setting), r);
say('  %s %s path, lasso_path tol %.2e: %.3f s, %d of %d certified\n', prob.name, job.variant, setting, ...
    min(r.times), r.stats.certified, numel(job.lambda));
end

% ---- the dense QPs: trelvic_qp ----

% lambda 0 and 0.1*max|c|, boxes [-1, 1] and [0, Inf): trelvic_qp at
% qpWorkers, FISTA at as many BLAS threads, scikit-learn's Gram solver on
% one thread where it can take the box ([0, Inf) only).
function bench_dense(out, name, opts)
prob.name = name;
prob.file = fullfile(opts.problems, name);
[prob.Q, prob.c] = problem_files('dense', prob.file);
p = numel(prob.c);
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
        write_qp_row(out, prob, job, 'trelvic_qp', t, '', time_ours_qp(prob, job, t, opts));
      end
    end
    if ~strcmp(opts.side, 'ours')
      time_peers_qp(out, prob, job, opts);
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
say('  %s lambda %g %s, trelvic_qp %d workers: %.3f s, %d epochs, residual %.2e\n', prob.name, job.lambdaRel, ...
    job.box, t, min(r.times), r.epochs, r.stats.residual);
end

function stats = certify_qp(prob, job, x, opts)
[residual, objective] = certify('residual', max(opts.qpWorkers), prob.Q, prob.c, x, job.lambda, job.bounds{:});
stats = struct('residual', residual, 'objective', objective, 'ok', residual <= opts.qpTol);
end

function write_qp_row(out, prob, job, system, threads, setting, r)
out.row('%s,%d,%g,%s,%s,%d,%s,%d,%.5f,%d,%.3e,%.17g,%d\n', prob.name, numel(prob.c), job.lambdaRel, ...
        job.tag, system, threads, setting, numel(r.times), min(r.times), r.stats.ok, r.stats.residual, ...
        r.stats.objective, r.epochs);
end

function time_peers_qp(out, prob, job, opts)
base = fullfile(opts.data, 'work', sprintf('%s_%g_%s', prob.name, job.lambdaRel, job.tag));
judge = @(answer) certify_qp(prob, job, problem_files('read', [answer '.x'], 'double'), opts);
script = fullfile(opts.bench, 'peers.py');
peer = @(solver, threads, args, repeats, answer) sprintf(['OPENBLAS_NUM_THREADS=%d %s %s %s --problem %s ' ...
                                                          '--lambda %.17g --lower=%g --upper=%g --repeats %d ' ...
                                                          '--budget %g --limit %g --out %s %s'], threads, ...
                                                         opts.python, script, solver, prob.file, job.lambda, ...
                                                         job.lower, job.upper, repeats, opts.budget, opts.limit, ...
                                                         answer, args);
for t = opts.qpWorkers
  make = @(tol, repeats, answer) peer('fista', t, sprintf('--setting %.0e', tol), repeats, answer);
  [r, setting] = calibrated_peer('FISTA', make, opts.qpTol * 10 .^ -(0:2), judge, ...
                                 sprintf('%s_fista%d', base, t), opts);
  write_qp_row(out, prob, job, 'FISTA', t, sprintf('%.0e', setting), r);
  say('  %s lambda %g %s, FISTA %d threads: %.3f s, %d iterations, residual %.2e\n', prob.name, job.lambdaRel, ...
      job.box, t, min(r.times), r.epochs, r.stats.residual);
end
if job.lower ~= 0 || job.upper ~= Inf
  return
end
% Without an L1 term its gap cannot close: then the setting is its epoch
% count, doubled until the result passes.
if job.lambda == 0
  make = @(epochs, repeats, answer) peer('gram_cd', 1, sprintf('--setting 0 --max-iter %d', epochs), repeats, ...
                                        answer);
  ladder = 10 * 2 .^ (0:20);
  key = ['Gram epochs ' prob.name];
else
  make = @(tol, repeats, answer) peer('gram_cd', 1, sprintf('--setting %.2e', tol), repeats, answer);
  ladder = 10 .^ -(4:0.5:14);
  key = ['Gram tol ' prob.name];
end
[r, setting] = calibrated_peer(key, make, ladder, judge, [base '_gram'], opts);
write_qp_row(out, prob, job, 'Gram CD', 1, sprintf('%.3g', setting), r);
say('  %s lambda %g %s, Gram CD setting %g: %.3f s, %d epochs, residual %.2e\n', prob.name, job.lambdaRel, ...
    job.box, setting, min(r.times), r.epochs, r.stats.residual);
end
