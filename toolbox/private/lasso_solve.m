function [x, s] = lasso_solve(prob, run, lambda, x, keep)
%LASSO_SOLVE  min 0.5*norm(A*x - b)^2 + lambda*norm(x, 1) over the box, from x, to the relative duality gap run.tol.
%   prob: A, At, b, lower, upper, z (the box point nearest 0); run: form,
%   nThread, tol, maxEpochs, level, fname. The module sweeps a working set:
%   the coordinates away from z, and those at z pushed out of it harder than
%   keep (the strong rule's threshold; lambda keeps only those that violate
%   their optimality condition now). After every run of epochs the gap is
%   computed on the whole problem; coordinates outside the set that violate
%   their condition join it. s holds the certificate and the counts.
started = tic;
b = prob.b;
[primal, dual, g] = check_gap(prob, run, x, lambda);
bestDual = dual;
relgap = relative_gap(primal, bestDual);
movable = prob.lower < prob.upper;
inSet = movable & (x ~= prob.z | kkt_push(g, prob.z, prob.lower, prob.upper) >= keep);
objective = zeros(0, 1);
checked = 0;
measured = relgap;
chunk = 1;
reason = '';
sub = [];
while isempty(reason)
  if relgap <= run.tol
    reason = 'tol';
    break
  end
  if isnan(primal) || isnan(dual)
    reason = 'nan';
    break
  end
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
  k = min(chunk, run.maxEpochs - numel(objective));
  [xs, history] = run_sparse(run.form, min(run.nThread, nnz(inSet)), sub.A, sub.At, sub.b, lambda, ...
                             x(inSet), sub.lower, sub.upper, k);
  x(inSet) = xs;
  objective = [objective; history + sub.constant];
  [primal, dual, g] = check_gap(prob, run, x, lambda);
  bestDual = max(bestDual, dual);
  relgap = relative_gap(primal, bestDual);
  checked(end + 1, 1) = numel(objective);
  measured(end + 1, 1) = relgap;
  say(run.level, 2, '%s: epoch %d  objective %.12g  relgap %.3g  %d of %d coordinates  %.3f s\n', ...
      run.fname, numel(objective), primal, relgap, nnz(inSet), numel(x), toc(started));
  if any(isnan(history))
    reason = 'nan';
  end
  violators = movable & ~inSet & kkt_push(g, prob.z, prob.lower, prob.upper) > lambda;
  inSet = inSet | violators;
  chunk = next_chunk(checked, measured, run.tol, 2 * nnz(prob.A) + numel(b) + numel(x), sub.epochWork);
end
s = struct('relgap', relgap, 'gap', primal - bestDual, 'primal', primal, 'dual', bestDual, ...
           'epochs', numel(objective), 'converged', strcmp(reason, 'tol'), 'reason', reason, ...
           'objective', objective, 'time', toc(started), 'threads', run.nThread, 'g', g);
end

% A check's threads: enough that each has work worth starting it for. The
% gap's rounding depends on their count; x never does.
function [primal, dual, g] = check_gap(prob, run, x, lambda)
nThread = max(1, min(run.nThread, floor(nnz(prob.A) / 50000)));
[primal, dual, g] = m_certify(nThread, prob.A, prob.At, prob.b, x, lambda, ...
                              finite_or_empty(prob.lower, -Inf), finite_or_empty(prob.upper, Inf));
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
% of their squared lengths.
function sub = working_problem(prob, inSet, lambda)
sub.set = inSet;
rowLengths = full(sum(prob.At(inSet, :) ~= 0, 1));
sub.epochWork = sum(rowLengths .^ 2);
sub.lower = finite_or_empty(prob.lower(inSet), -Inf);
sub.upper = finite_or_empty(prob.upper(inSet), Inf);
if all(inSet)
  sub.A = prob.A;
  sub.At = prob.At;
  sub.b = prob.b;
  sub.constant = 0;
  return
end
sub.A = prob.A(:, inSet);
sub.At = sub.A';
held = ~inSet & prob.z ~= 0;
sub.b = prob.b;
if any(held)
  sub.b = prob.b - prob.A(:, held) * prob.z(held);
end
sub.constant = lambda * sum(abs(prob.z(held)));
end
