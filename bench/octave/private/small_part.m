function small_part(opts)
%SMALL_PART  trelvic_path and trelvic_cv on small and medium problems: the default 'Threads', one worker and glmnet, in rounds, every fit judged here.
%   small_part(opts), with the toolbox on the path. opts: problems (the
%   folder of bench/problems.py's files), data (its work/ folder holds
%   glmnet's answers), out (the CSV file the rows go to), condition (the
%   word each row carries: quiet, or busy while one busy process per core
%   runs beside), paths (rows {name, lambdaMinRatio}: the path cases), cv
%   (rows {name, lambdaMinRatio}: the cross-validation cases), variants
%   ('free' for x free, 'nonneg' for x >= 0), kFold, numLambda, rounds,
%   peers (true: glmnet and cv.glmnet as well), tol (the relative gap every
%   fit must reach), limit (seconds after which the search for glmnet's
%   thresh stops), start (where that search begins in the ladder 1e-7,
%   10^-7.5, ..., 1e-20), judgeThreads (the judge's workers), rscript and
%   bench (the folder of glmnet.R).
%
%   For each case and variant: the grid of numLambda values log-spaced from
%   lambda_max down to lambdaMinRatio*lambda_max; trelvic_path (trelvic_cv)
%   on the default 'Threads' and on 'Threads', 1, each called once untimed
%   first, and each timed run right after an untimed call at the grid's
%   first two values, as glmnet's are in R (without it a run after glmnet's
%   process found the caches that process had taken); with peers, glmnet
%   (cv.glmnet, on trelvic_cv's folds) at the loosest thresh whose fits pass
%   the judge (calibrated_peer). Then the
%   rounds, each timing every system once, in an order that turns by one
%   each round, so that a drift of the machine falls on all alike.
%   Our functions get A as the data come (full for a problem of layout
%   dense), no 'At', every option at its default but the grid, the bounds
%   and the folds. Every run is judged: the columns of trelvic_path and
%   glmnet, and trelvic_cv's fit on all rows, by column_gaps; trelvic_cv's
%   fold fits by their own certificates (it does not return them);
%   cv.glmnet's fits, made again at the thresh it runs at, by
%   certify_cv_fits.
out = csv_file(opts.out, ['condition,task,problem,m,n,nnz,variant,system,threads,setting,runs,median_s,min_s,' ...
                          'max_s,times_s,fits,certified,max_relgap,epochs,workers_used']);
for k = 1:size(opts.paths, 1)
  prob = read_case(opts, opts.paths{k, 1});
  for v = 1:numel(opts.variants)
    job = case_of(prob, opts.variants{v}, opts.paths{k, 2}, 'path', opts);
    write_rows(out, prob, job, path_systems(prob, job, opts), opts);
  end
end
for k = 1:size(opts.cv, 1)
  prob = read_case(opts, opts.cv{k, 1});
  for v = 1:numel(opts.variants)
    job = case_of(prob, opts.variants{v}, opts.cv{k, 2}, 'cv', opts);
    write_rows(out, prob, job, cv_systems(prob, job, opts), opts);
  end
end
out.close();
end

function prob = read_case(opts, name)
prob.name = name;
prob.file = fullfile(opts.problems, name);
[prob.A, prob.b, header] = problem_files('sparse', prob.file);
prob.At = prob.A';
prob.given = prob.A;
if isfield(header, 'layout') && strcmp(header.layout, 'dense')
  prob.given = full(prob.A);
end
end

% The grid and the bounds of one variant, and where its files go.
function job = case_of(prob, variant, lambdaMinRatio, task, opts)
g = prob.At * prob.b;
switch variant
  case 'free'
    job = struct('lower', -Inf, 'lambdaMax', max(abs(g)), 'bounds', {{[], []}});
  case 'nonneg'
    job = struct('lower', 0, 'lambdaMax', max([0; g]), 'bounds', {{zeros(size(prob.A, 2), 1), []}});
  otherwise
    error('small_part: no variant %s', variant);
end
job.variant = variant;
job.task = task;
job.lambda = job.lambdaMax * logspace(0, log10(lambdaMinRatio), opts.numLambda)';
job.base = fullfile(opts.data, 'work', sprintf('%s_%s_%s_%s', opts.condition, task, prob.name, variant));
job.lambdaFile = [job.base '.lambda'];
problem_files('write', job.lambdaFile, job.lambda);
end

% ---- the systems: a name, a worker count, a setting and a timed run ----

function s = system_of(name, threads, setting, run)
s = struct('name', name, 'threads', threads, 'setting', setting, 'run', run);
end

function systems = path_systems(prob, job, opts)
systems = {system_of('trelvic_path', 'default', '', @() run_path(prob, job, {}, opts)), ...
           system_of('trelvic_path', '1', '', @() run_path(prob, job, {'Threads', 1}, opts))};
if opts.peers
  n = size(prob.A, 2);
  judge = @(answer) gap_stats(column_gaps(prob, problem_files('columns', answer, n), job.lambda, job.bounds, ...
                                          opts.judgeThreads), opts.tol);
  command = @(thresh, repeats, answer) glmnet_command(opts, 'path', prob.file, job.lambdaFile, job.lower, ...
                                                      thresh, repeats, 0, answer);
  [found, thresh] = calibrated_peer(['glmnet ' prob.name], command, 10 .^ -(7:0.5:20), judge, ...
                                    [job.base '_glmnet'], search_of(opts));
  say('  %s %s path, glmnet thresh %.1e: %d of %d columns certified\n', prob.name, job.variant, thresh, ...
      found.stats.certified, found.stats.fits);
  answer = [job.base '_glmnet_time'];
  systems{end + 1} = system_of('glmnet', '1', sprintf('%.1e', thresh), ...
                               @() run_glmnet(command(thresh, 1, answer), answer, judge));
end
end

function systems = cv_systems(prob, job, opts)
% trelvic_cv's own folds for these rows (they depend on M and K alone),
% from a call on the first two values of the grid.
[~, info] = trelvic_cv(prob.given, prob.b, 'KFold', opts.kFold, 'Lambda', job.lambda(1:2), 'Lower', job.lower, ...
                       'Display', 'off');
job.foldId = info.foldId;
systems = {system_of('trelvic_cv', 'default', '', @() run_cv(prob, job, {}, opts)), ...
           system_of('trelvic_cv', '1', '', @() run_cv(prob, job, {'Threads', 1}, opts))};
if opts.peers
  foldIdFile = [job.base '.foldid'];
  problem_files('write', foldIdFile, job.foldId);
  folds = held_out_folds(prob, job.foldId);
  judge = @(answer) certify_cv_fits(prob, folds, answer, job.lambda, job.bounds, opts.tol, opts.judgeThreads);
  command = @(thresh, task, answer) glmnet_command(opts, 'cv', prob.file, job.lambdaFile, foldIdFile, job.lower, ...
                                                   thresh, task, answer);
  [found, thresh] = calibrated_peer(['cv.glmnet ' prob.name], @(thresh, repeats, answer) ...
                                    command(thresh, 'fits', answer), 10 .^ -(7:0.5:20), judge, ...
                                    [job.base '_cvfits'], search_of(opts));
  say('  %s %s cv, cv.glmnet thresh %.1e: %d of %d fits certified\n', prob.name, job.variant, thresh, ...
      found.stats.certified, found.stats.fits);
  answer = [job.base '_cv_time'];
  systems{end + 1} = system_of('cv.glmnet', '1', sprintf('%.1e', thresh), ...
                               @() run_glmnet(command(thresh, 'time', answer), answer, @(answer) found.stats));
end
end

function search = search_of(opts)
search = struct('repeats', 1, 'limit', opts.limit, 'start', opts.start);
end

function stats = gap_stats(relgap, tol)
stats = struct('fits', numel(relgap), 'certified', nnz(relgap <= tol), 'maxRelgap', max(relgap));
stats.ok = stats.certified == stats.fits;
end

% ---- one timed run of each: its time, its fits judged, its epochs and
% the workers its solves ended with ----

function r = run_path(prob, job, threads, opts)
trelvic_path(prob.given, prob.b, 'Lambda', job.lambda(1:2), 'Lower', job.lower, 'Display', 'off', threads{:});
started = tic;
[X, info] = trelvic_path(prob.given, prob.b, 'Lambda', job.lambda, 'Lower', job.lower, 'Display', 'off', threads{:});
r.time = toc(started);
r.stats = gap_stats(column_gaps(prob, X, job.lambda, job.bounds, opts.judgeThreads), opts.tol);
r.epochs = sprintf('%d', sum(info.epochs));
r.used = [min(info.threads), max(info.threads)];
end

function r = run_cv(prob, job, threads, opts)
trelvic_cv(prob.given, prob.b, 'FoldId', job.foldId, 'Lambda', job.lambda(1:2), 'Lower', job.lower, ...
           'Display', 'off', threads{:});
started = tic;
[~, info] = trelvic_cv(prob.given, prob.b, 'FoldId', job.foldId, 'Lambda', job.lambda, 'Lower', job.lower, ...
                       'Display', 'off', threads{:});
r.time = toc(started);
relgap = [column_gaps(prob, info.X, job.lambda, job.bounds, opts.judgeThreads); info.foldRelgap(:)];
r.stats = gap_stats(relgap, opts.tol);
r.epochs = sprintf('%d', sum(info.path.epochs));
r.used = [min(info.path.threads), max(info.path.threads)];
end

function r = run_glmnet(command, answer, judge)
status = system(sprintf('%s >>%s 2>&1', command, fullfile(fileparts(answer), 'peers.log')));
if status ~= 0
  error('small_part: glmnet failed (%s): see peers.log', command);
end
r.time = load([answer '.times']);
r.stats = judge(answer);
info = load([answer '.info']);
r.epochs = sprintf('%d', info(1));
r.used = [1, 1];
end

% ---- the rounds, and a row per system ----

function write_rows(out, prob, job, systems, opts)
runs = repmat(struct('times', [], 'fits', 0, 'certified', Inf, 'maxRelgap', 0, 'epochs', '', 'used', [Inf, 0]), ...
              1, numel(systems));
for s = 1:numel(systems)
  if ~strcmp(systems{s}.name, 'glmnet') && ~strcmp(systems{s}.name, 'cv.glmnet')
    systems{s}.run();
  end
end
for turn = 1:opts.rounds
  for s = circshift(1:numel(systems), [0, 1 - turn])
    r = systems{s}.run();
    runs(s).times(end + 1) = r.time;
    runs(s).fits = r.stats.fits;
    runs(s).certified = min(runs(s).certified, r.stats.certified);
    runs(s).maxRelgap = max(runs(s).maxRelgap, r.stats.maxRelgap);
    runs(s).epochs = r.epochs;
    runs(s).used = [min(runs(s).used(1), r.used(1)), max(runs(s).used(2), r.used(2))];
    say('  %s %s %s %s, %s %s: %.4f s, %d of %d certified\n', opts.condition, prob.name, job.variant, job.task, ...
        systems{s}.name, systems{s}.threads, r.time, r.stats.certified, r.stats.fits);
  end
end
[m, n] = size(prob.A);
for s = 1:numel(systems)
  t = runs(s).times;
  used = sprintf('%d', runs(s).used(1));
  if runs(s).used(2) ~= runs(s).used(1)
    used = sprintf('%d-%d', runs(s).used);
  end
  out.row('%s,%s,%s,%d,%d,%d,%s,%s,%s,%s,%d,%.6f,%.6f,%.6f,%s,%d,%d,%.3e,%s,%s\n', opts.condition, job.task, ...
          prob.name, m, n, nnz(prob.A), job.variant, systems{s}.name, systems{s}.threads, systems{s}.setting, ...
          numel(t), median(t), min(t), max(t), strjoin(arrayfun(@(x) sprintf('%.5f', x), t, ...
          'UniformOutput', false), ' '), runs(s).fits, runs(s).certified, runs(s).maxRelgap, runs(s).epochs, used);
end
end
