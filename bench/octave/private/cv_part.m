function cv_part(opts)
%CV_PART  Times trelvic_cv against R's cv.glmnet on the same folds and lambda grid, every fit of both certified.
%   cv_part(opts), with the toolbox on the path. opts: problems (the folder
%   of bench/problems.py's files), data (where the results go; its work/
%   folder holds glmnet's answers), sparse (rows {name, lambdaMinRatio}),
%   variants ('free' for x free, 'nonneg' for x >= 0), workers
%   (trelvic_cv's), kFold, numLambda, repeats, tol (the relative gap every
%   fit must reach), limit (seconds after which the search for glmnet's
%   thresh stops), start (where that search begins in the ladder of thresh
%   1e-7, 10^-7.5, ..., 1e-20), rscript, bench (the folder of glmnet.R).
%
%   For each problem and variant: the grid of numLambda values log-spaced
%   from lambda_max down to lambdaMinRatio*lambda_max; the folds trelvic_cv
%   deals for kFold, given to both sides (glmnet's foldid); glmnet at the
%   loosest thresh at which its fit on all rows and every fold's fit pass
%   the relative gap tol by certify; then repeats rounds,
%   each timing trelvic_cv at every worker count and cv.glmnet once, in an
%   order that turns by one each round, so that a drift of the machine
%   falls on every system alike. Writes cv.csv (a row per system and
%   worker count) and curves.csv (how the two curves and their choices
%   agree) into data, each row as soon as it is known.
timesFile = csv_file(fullfile(opts.data, 'cv.csv'), ['problem,m,n,nnz,variant,system,threads,setting,runs,' ...
                     'median_s,min_s,max_s,times_s,fits,certified,max_relgap,judged_relgap']);
curvesFile = csv_file(fullfile(opts.data, 'curves.csv'), ['problem,variant,lambdas,lambda_first,lambda_last,' ...
                      'folds,mse_reldiff,mse_se_reldiff,index_min,index_min_glmnet,index_1se,index_1se_glmnet,' ...
                      'refit_apart']);
for k = 1:size(opts.sparse, 1)
  prob.name = opts.sparse{k, 1};
  prob.file = fullfile(opts.problems, prob.name);
  [prob.A, prob.b] = problem_files('sparse', prob.file);
  prob.At = prob.A';
  for v = 1:numel(opts.variants)
    bench_case(timesFile, curvesFile, prob, case_of(prob, opts.variants{v}, opts.sparse{k, 2}, opts), opts);
  end
end
timesFile.close();
curvesFile.close();
end

% The grid and the bounds of one variant, and the folds both sides take.
function job = case_of(prob, variant, lambdaMinRatio, opts)
g = prob.At * prob.b;
switch variant
  case 'free'
    job = struct('lower', -Inf, 'lambdaMax', max(abs(g)), 'bounds', {{[], []}});
  case 'nonneg'
    job = struct('lower', 0, 'lambdaMax', max([0; g]), 'bounds', {{zeros(size(prob.A, 2), 1), []}});
  otherwise
    error('cv_part: no variant %s', variant);
end
job.variant = variant;
job.lambda = job.lambdaMax * logspace(0, log10(lambdaMinRatio), opts.numLambda)';
% trelvic_cv's own folds for these rows (they depend on M and K alone),
% from a call on the first two values of the grid, which also loads the
% modules before anything is timed.
[~, info] = trelvic_cv(prob.A, prob.b, 'At', prob.At, 'KFold', opts.kFold, 'Lambda', job.lambda(1:2), ...
                       'Lower', job.lower, 'Display', 'off');
job.foldId = info.foldId;
end

function bench_case(timesFile, curvesFile, prob, job, opts)
base = fullfile(opts.data, 'work', sprintf('%s_%s', prob.name, job.variant));
files = struct('lambda', [base '.lambda'], 'foldId', [base '.foldid']);
problem_files('write', files.lambda, job.lambda);
problem_files('write', files.foldId, job.foldId);
folds = held_out_folds(prob, job.foldId);
say('  %s %s: %d lambdas from %.4g to %.4g, %d folds\n', prob.name, job.variant, numel(job.lambda), ...
    job.lambda(1), job.lambda(end), numel(folds));
glmnet = @(thresh, task, out) glmnet_command(opts, 'cv', prob.file, files.lambda, files.foldId, job.lower, thresh, ...
                                              task, out);
judge = @(out) certify_cv_fits(prob, folds, out, job.lambda, job.bounds, opts.tol, max(opts.workers));
[found, thresh] = calibrated_peer(['cv.glmnet ' prob.name], @(thresh, repeats, out) glmnet(thresh, 'fits', out), ...
                                  10 .^ -(7:0.5:20), judge, [base '_fits'], ...
                                  struct('repeats', 1, 'limit', opts.limit, 'start', opts.start));
say('  %s %s, cv.glmnet thresh %.1e: %d of %d fits certified, largest relative gap %.2e\n', prob.name, ...
    job.variant, thresh, found.stats.certified, found.stats.fits, found.stats.maxRelgap);

systems = [num2cell(opts.workers), {'glmnet'}];
runs = repmat(struct('times', [], 'stats', [], 'curve', []), 1, numel(systems));
for turn = 1:opts.repeats
  order = circshift(1:numel(systems), [0, 1 - turn]);
  for s = order
    if ischar(systems{s})
      runs(s) = time_glmnet(runs(s), glmnet(thresh, 'time', [base '_time']), [base '_time'], found.stats);
    else
      runs(s) = time_ours(runs(s), prob, job, systems{s}, opts);
    end
  end
end
for s = 1:numel(systems)
  if ischar(systems{s})
    write_time_row(timesFile, prob, job, 'cv.glmnet', 1, sprintf('%.1e', thresh), runs(s));
  else
    write_time_row(timesFile, prob, job, 'trelvic_cv', systems{s}, '', runs(s));
  end
end
write_curve_row(curvesFile, prob, job, runs(1).curve, runs(end).curve, found.stats.refitApart);
end

% One timed call of trelvic_cv: its fits carry their certificates (the
% fit on all rows in info.path.relgap, the folds' in info.foldRelgap); the
% fit on all rows is judged again by the benchmark's judge.
function r = time_ours(r, prob, job, workers, opts)
started = tic;
[~, info] = trelvic_cv(prob.A, prob.b, 'At', prob.At, 'FoldId', job.foldId, 'Lambda', job.lambda, ...
                       'Lower', job.lower, 'Threads', workers, 'Tol', opts.tol, 'Display', 'off');
r.times(end + 1) = toc(started);
relgap = [info.path.relgap; info.foldRelgap(:)];
r.stats = struct('fits', numel(relgap), 'certified', nnz(relgap <= opts.tol), 'maxRelgap', max(relgap), ...
                 'judged', max(column_gaps(prob, info.X, job.lambda, job.bounds, max(opts.workers))));
r.curve = struct('mse', info.mse, 'mseSE', info.mseSE, 'chosen', [info.indexMin, info.index1se]);
say('  %s %s, trelvic_cv %d workers: %.3f s, %d of %d fits certified\n', prob.name, job.variant, workers, ...
    r.times(end), r.stats.certified, r.stats.fits);
end

% One timed call of cv.glmnet (task time), at the thresh whose fits passed.
function r = time_glmnet(r, command, out, stats)
status = system(sprintf('%s >>%s 2>&1', command, fullfile(fileparts(out), 'peers.log')));
if status ~= 0
  error('cv_part: cv.glmnet failed (%s): see peers.log', command);
end
r.times(end + 1) = load([out '.times']);
r.stats = stats;
r.curve = struct('mse', problem_files('read', [out '.cvm'], 'double'), ...
                 'mseSE', problem_files('read', [out '.cvsd'], 'double'), 'chosen', load([out '.chosen'])');
say('  cv.glmnet: %.3f s\n', r.times(end));
end

function write_time_row(out, prob, job, system, threads, setting, r)
[m, n] = size(prob.A);
out.row('%s,%d,%d,%d,%s,%s,%d,%s,%d,%.5f,%.5f,%.5f,%s,%d,%d,%.3e,%.3e\n', prob.name, m, n, nnz(prob.A), ...
        job.variant, system, threads, setting, numel(r.times), median(r.times), min(r.times), max(r.times), ...
        strjoin(arrayfun(@(t) sprintf('%.3f', t), r.times, 'UniformOutput', false), ' '), r.stats.fits, ...
        r.stats.certified, r.stats.maxRelgap, r.stats.judged);
end

function write_curve_row(out, prob, job, ours, theirs, refitApart)
out.row('%s,%s,%d,%.6g,%.6g,%d,%.3e,%.3e,%d,%d,%d,%d,%.3e\n', prob.name, job.variant, ...
        numel(job.lambda), job.lambda(1), job.lambda(end), max(job.foldId), ...
        max(abs(ours.mse - theirs.mse) ./ theirs.mse), max(abs(ours.mseSE - theirs.mseSE) ./ theirs.mseSE), ...
        ours.chosen(1), theirs.chosen(1), ours.chosen(2), theirs.chosen(2), refitApart);
end
