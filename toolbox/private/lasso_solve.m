function [x, s] = lasso_solve(prob, run, lambda, x, keep, g)
%LASSO_SOLVE  min 0.5*norm(A*x - b)^2 + lambda*norm(x, 1) over the box, from x, to the relative duality gap run.tol.
%   prob: A, At, b, lower, upper, z (the box point nearest 0); run: form,
%   nThread, tol, maxEpochs, level, fname; g: A'*(b - A*x) at this x, or []
%   to compute it. The module sweeps a working set: the coordinates away
%   from z, and those at z pushed out of it harder than keep (the strong
%   rule's threshold; lambda keeps only those that violate their optimality
%   condition now). Runs of epochs are checked on the working set alone,
%   which is cheap; once its gap is met, the gap is computed on the whole
%   problem: that is the certificate. Coordinates outside the set that
%   violate their condition then join it, and the solve goes on. s holds
%   the certificate and the counts.
started = tic;
primal = Inf;
bestDual = -Inf;
relgap = Inf;
if isempty(g)
  [primal, bestDual, g] = whole_gap(prob, run, x, lambda);
  relgap = relative_gap(primal, bestDual);
end
movable = prob.lower < prob.upper;
if ~any(movable)
  % The box is one point, the only feasible x and so the solution.
  [x, s] = lasso_solve_fixed(prob, run, lambda, started);
  return
end
inSet = movable & (x ~= prob.z | kkt_push(g, prob.z, prob.lower, prob.upper) >= keep);
objective = zeros(0, 1);
reason = '';
subTol = run.tol;
sub = [];
while relgap > run.tol && isempty(reason)
  if numel(objective) >= run.maxEpochs
    reason = 'maxepochs';
    break
  end
  if ~any(inSet)
    inSet = movable;
  end
  if isempty(sub) || ~isequal(sub.set, inSet)
    sub = working_problem(prob, inSet, lambda);
  end
  progress = struct('epochs', numel(objective), 'started', started, 'n', numel(x));
  [x(inSet), history, reason] = solve_working_set(sub, run, lambda, x(inSet), subTol, ...
                                                  run.maxEpochs - numel(objective), progress);
  objective = [objective; history + sub.constant];
  [primal, dual, g] = whole_gap(prob, run, x, lambda);
  bestDual = max(bestDual, dual);
  relgap = relative_gap(primal, bestDual);
  say(run.level, 2, '%s: epoch %d  objective %.12g  relgap %.3g  (whole problem)  %.3f s\n', ...
      run.fname, numel(objective), primal, relgap, toc(started));
  violators = movable & ~inSet & kkt_push(g, prob.z, prob.lower, prob.upper) > lambda;
  if any(violators)
    inSet = inSet | violators;
  else
    % The working set's gap was met, the whole problem's was not: what is
    % left is the dual scaled by coordinates the set holds at z. Ask more
    % of the set.
    subTol = subTol / 10;
  end
  if isnan(primal) || isnan(dual)
    reason = 'nan';
  end
end
if relgap <= run.tol
  reason = 'tol';
end
s = certificate(primal, bestDual, objective, reason, started, run, g);
end

function [x, s] = lasso_solve_fixed(prob, run, lambda, started)
x = prob.z;
[primal, dual, g] = whole_gap(prob, run, x, lambda);
s = certificate(primal, dual, zeros(0, 1), 'tol', started, run, g);
end

function s = certificate(primal, dual, objective, reason, started, run, g)
s = struct('relgap', relative_gap(primal, dual), 'gap', primal - dual, 'primal', primal, 'dual', dual, ...
           'epochs', numel(objective), 'converged', strcmp(reason, 'tol'), 'reason', reason, ...
           'objective', objective, 'time', toc(started), 'threads', run.nThread, 'g', g);
end

% Epochs on the working set, checked on it, until its own relative gap is at
% most tol: reason '' then, 'maxepochs' when the epochs left ran out, 'nan'.
% progress: the epochs run before, the solve's start and N, for the lines.
function [x, objective, reason] = solve_working_set(sub, run, lambda, x, tol, epochsLeft, progress)
objective = zeros(0, 1);
checked = 0;
measured = Inf;
chunk = 1;
reason = '';
% Workers enough that each has an epoch's work worth starting it for.
nThread = max(1, min([run.nThread, nnz(sub.set), floor(sub.epochWork / 2e5)]));
while true
  k = min(chunk, epochsLeft - numel(objective));
  [x, history] = run_sparse(run.form, nThread, sub.A, sub.At, sub.b, lambda, x, sub.lower, sub.upper, k);
  objective = [objective; history];
  if any(isnan(history))
    reason = 'nan';
    return
  end
  [primal, dual] = m_lasso_gap(check_threads(run, sub.A), sub.A, sub.At, sub.b, x, lambda, sub.lower, sub.upper);
  checked(end + 1, 1) = numel(objective);
  measured(end + 1, 1) = relative_gap(primal, dual);
  say(run.level, 2, '%s: epoch %d  objective %.12g  relgap %.3g  (%d of %d coordinates)  %.3f s\n', ...
      run.fname, progress.epochs + numel(objective), primal + sub.constant, measured(end), nnz(sub.set), ...
      progress.n, toc(progress.started));
  if measured(end) <= tol
    return
  end
  if numel(objective) >= epochsLeft
    reason = 'maxepochs';
    return
  end
  chunk = next_chunk(checked, measured, tol, 2 * nnz(sub.A) + numel(sub.b) + numel(x), sub.epochWork);
end
end

function [primal, dual, g] = whole_gap(prob, run, x, lambda)
[primal, dual, g] = m_lasso_gap(check_threads(run, prob.A), prob.A, prob.At, prob.b, x, lambda, ...
                              finite_or_empty(prob.lower, -Inf), finite_or_empty(prob.upper, Inf));
end

% A check's threads: enough that each has work worth starting it for. The
% gap's rounding depends on their count; x never does.
function nThread = check_threads(run, A)
nThread = max(1, min(run.nThread, floor(nnz(A) / 50000)));
end

function r = relative_gap(primal, dual)
% 0 at P = 0: then x is optimal, whatever the dual found.
r = 0;
if primal ~= 0
  r = max(primal - dual, 0) / primal;
end
end

% The problem in the coordinates of the set, the others held at z. An epoch
% recomputes every row a column touches: its work is the sum over the rows
% of their squared lengths, taken as nnz^2/M (rows of equal length).
function sub = working_problem(prob, inSet, lambda)
sub.set = inSet;
sub.lower = finite_or_empty(prob.lower(inSet), -Inf);
sub.upper = finite_or_empty(prob.upper(inSet), Inf);
held = ~inSet & prob.z ~= 0;
sub.constant = lambda * sum(abs(prob.z(held)));
if all(inSet)
  sub.A = prob.A;
  sub.At = prob.At;
  sub.b = prob.b;
else
  sub.A = prob.A(:, inSet);
  sub.At = sub.A';
  sub.b = prob.b;
  if any(held)
    sub.b = prob.b - prob.A(:, held) * prob.z(held);
  end
end
sub.epochWork = nnz(sub.A)^2 / max(1, size(sub.A, 1));
end
