function [x, info] = dorvel_solve(A, b, varargin)
%DORVEL_SOLVE  Sparse linear system by parallel randomised Kaczmarz, stopped on a relative residual or the noise level.
%
%   x = dorvel_solve(A, b)
%   x = dorvel_solve(A, b, 'Name', value, ...)    or  dorvel_solve(A, b, opts) with a struct
%   [x, info] = dorvel_solve(...)
%
%   drives the residual of the M equations A*x = b down, for a sparse M-by-N
%   A in its natural orientation (a full A is converted), by asynchronous
%   parallel randomised Kaczmarz iterations (m_dorvel_box, which without a
%   finite bound gives m_dorvel's results), optionally keeping
%   Lower <= x <= Upper: every element a step changes is clamped to its
%   bounds right after the step, as in ART, which suits tomography, where
%   images are not negative.
%
%   x is the iterate with the least residual of all the epochs run, on
%   every stop: the residual goes up and down from epoch to epoch, and on a
%   system with no exact solution (or one outside the box) the last epoch
%   can be well above the best. info.bestEpoch says which epoch it is.
%
%   The solve stops at the first of
%     'tol'          norm(A*x - b) <= Tol*norm(b), checked by the module
%                    after every epoch (Tol*norm(b) is the threshold when
%                    b = 0 too: then only the residual 0 meets Tol);
%     'discrepancy'  norm(A*x - b) <= Tau*NoiseLevel, the discrepancy
%                    principle, when the noise level norm(e) of b = b0 + e
%                    is known: iterating further fits the noise;
%     'stalled'      over the last StallEpochs epochs the residual has not
%                    fallen below its least value before them by StallRatio
%                    of it: no progress. An inconsistent system (or one that
%                    the box makes inconsistent) stalls at its least
%                    residual, above the thresholds; so can a consistent but
%                    ill-conditioned one, whose residual falls too slowly
%                    for the window (seen at relative residual 2.5e-3 after
%                    620 epochs): a longer StallEpochs or a smaller
%                    StallRatio lets it go on;
%     'nan'          the residual became NaN;
%     'maxepochs'    MaxEpochs epochs run.
%
%   Options (names in any case)
%     'X0'          starting point ([], a scalar or N values), projected
%                   into the bounds                               default 0
%     'Relaxation'  relaxation factor, in (0, 2)                  default 1
%     'Lower'       lower bounds: a scalar or N values, -Inf allowed
%                                                                 default -Inf
%     'Upper'       upper bounds: a scalar or N values, Inf allowed
%                                                                 default Inf
%     'Tol'         relative residual to stop at                  default 1e-6
%     'NoiseLevel'  noise level delta = norm(e), [] for unknown   default []
%     'Tau'         factor of the discrepancy principle, >= 1     default 1.02
%     'MaxEpochs'   epoch limit                                   default 1000
%     'StallEpochs' the window of the stall rule, in epochs; Inf never
%                   stalls                                        default 10
%     'StallRatio'  the fraction of the least residual that the window
%                   must gain, from 0 to 1                        default 1e-3
%     'Threads'     workers: as many as given (at most M); by default
%                   one per 250000 stored entries of A, at most the
%                   machine's cores (an epoch of a smaller A is over
%                   before a team of workers has met at its barriers)
%     'Display'     'off', 'final' (one line at the end) or 'iter' (a line
%                   per run of epochs: epoch, relative residual, residual,
%                   seconds)                                      default 'final'
%     'At'          A' already formed, to save the transpose (checked:
%                   sizes, non-zeros, and one product)            default []
%   Every option is checked before any pass over the data.
%
%   Outputs
%     x     N-by-1 solution: the iterate of the epoch with the least
%           residual.
%     info  struct: relres (norm(A*x - b)/norm(b) of that x, as the module
%           measured it after its epoch; the residual itself when b = 0),
%           bestEpoch (its epoch), lastRelres (that of the last epoch run),
%           history (relres after every epoch run), epochs, converged (true
%           for 'tol' and 'discrepancy', which stop at their best epoch),
%           reason, time (seconds), threads.
%
%   The module runs in calls of 20 epochs, then 40, 80 and 160 at most,
%   each continuing from the x of the one before; the history between calls
%   decides a stall, and the module keeps the x of the best epoch of each
%   call. With 'Threads', 1 a run is fixed by the module's random state,
%   which continues from call to call ("clear m_dorvel_box" restarts it).
%   Ctrl-C stops a solve as it stops the module.
%
%   Example: a non-negative image of 900 pixels from 600 noisy projections
%     A = sprand(600, 900, 0.05);  truth = max(0, randn(900, 1));
%     e = randn(600, 1);  e = 0.01*norm(A*truth)*e/norm(e);
%     b = A*truth + e;
%     [x, info] = dorvel_solve(A, b, 'Lower', 0, 'NoiseLevel', norm(e), 'Display', 'off');
%     fprintf('%s after %d epochs, relative error %.2f\n', info.reason, info.epochs, norm(x - truth)/norm(truth));
%   (about 0.3; without 'Lower', 0 about 0.5)
%
%   See also m_dorvel, m_dorvel_box, trelvic_lasso, trelvic_qp.

fname = 'dorvel_solve';
check_inputs(fname, nargin, {'A', 'b'}, 'dorvel_solve(A, b, ''Name'', value, ...)');
defaults = struct('X0', [], 'Relaxation', 1, 'Lower', -Inf, 'Upper', Inf, 'Tol', 1e-6, 'NoiseLevel', [], ...
                  'Tau', 1.02, 'MaxEpochs', 1000, 'StallEpochs', 10, 'StallRatio', 1e-3, 'Threads', [], ...
                  'Display', 'final', 'At', []);
opts = parse_options(fname, defaults, varargin);
run = read_run(fname, opts);
% A's class and shape, then the options that need its sizes, then the data.
check_real_matrix(fname, A);
[m, n] = size(A);
if m == 0 || n == 0
  error('trelvic:input', '%s: A must have at least one row and one column', fname);
end
[lower, upper] = read_bounds(fname, opts, n);
x = read_start(fname, opts.X0, lower, upper);
nThread = read_threads(fname, opts.Threads, m, 'rows of A');
prob = read_sparse_problem(fname, A, b, opts.At);
if isempty(opts.Threads)
  nThread = min(nThread, max(1, floor(nnz(prob.A) / 250000)));
end
bounds = {finite_or_empty(lower, -Inf), finite_or_empty(upper, Inf)};
normB = norm(prob.b);
threshold = (run.tol * normB)^2;
% The module stops itself at the larger threshold; the other rules need the
% history, read between its calls.
minResidual = max(threshold, run.noiseThreshold);
scale = normB;
if scale == 0
  scale = 1;
end

started = tic;
residual = zeros(0, 1);
best = struct('x', [], 'residual', NaN, 'epoch', 0);
chunk = 20;
while true
  k = min(chunk, run.maxEpochs - numel(residual));
  [x, history, chunkBest] = call_quietly('m_dorvel_box', nThread, prob.At, prob.b, x, run.relaxation, k, ...
                                         minResidual, bounds{:});
  best = better_of(best, chunkBest, history, numel(residual));
  residual = [residual; history];
  relres = sqrt(residual) / scale;
  say(run.level, 2, '%s: epoch %d  relres %.3g  residual %.6g  %.3f s\n', ...
      fname, numel(residual), relres(end), sqrt(residual(end)), toc(started));
  reason = stop_reason(residual, threshold, run);
  if ~isempty(reason)
    break
  end
  chunk = min(2 * chunk, 160);
end

x = best.x;
info = struct('relres', relres(best.epoch), 'bestEpoch', best.epoch, 'lastRelres', relres(end), ...
              'history', relres, 'epochs', numel(residual), ...
              'converged', any(strcmp(reason, {'tol', 'discrepancy'})), 'reason', reason, ...
              'time', toc(started), 'threads', nThread);
say(run.level, 1, '%s: %s after %d epochs: relative residual %.3g%s (Tol %.3g), %.3f s\n', ...
    fname, reason, info.epochs, info.relres, best_note(info), run.tol, info.time);
end

% The options that need no data, checked before it is read.
function run = read_run(fname, opts)
run.relaxation = read_relaxation(fname, opts.Relaxation);
run.tol = read_scalar(fname, 'Tol', opts.Tol, 0, Inf, false);
tau = read_scalar(fname, 'Tau', opts.Tau, 1, realmax, false);
run.noiseThreshold = -Inf;
if ~isempty(opts.NoiseLevel)
  run.noiseThreshold = (tau * read_scalar(fname, 'NoiseLevel', opts.NoiseLevel, 0, realmax, false))^2;
end
run.maxEpochs = read_scalar(fname, 'MaxEpochs', opts.MaxEpochs, 1, 2^53, true);
run.stallEpochs = read_scalar(fname, 'StallEpochs', opts.StallEpochs, 1, Inf, true);
run.stallRatio = read_scalar(fname, 'StallRatio', opts.StallRatio, 0, 1, false);
run.level = read_display(fname, opts.Display);
end

function relaxation = read_relaxation(fname, relaxation)
if ~isnumeric(relaxation) || ~isreal(relaxation) || numel(relaxation) ~= 1 || ~(relaxation > 0 && relaxation < 2)
  error('trelvic:input', '%s: Relaxation must be a number in the open interval (0, 2)', fname);
end
relaxation = double(full(relaxation));
end

% The best of the epochs so far and of a call's, as min finds it in the whole
% history: the first of the least residuals, NaN never the least unless all
% are. The module kept the x of its call's best epoch, the first of its
% least residuals by the same rule.
function best = better_of(best, chunkBest, history, epochsBefore)
[least, at] = min(history);
if best.epoch == 0 || least < best.residual || (isnan(best.residual) && ~isnan(least))
  best = struct('x', chunkBest, 'residual', least, 'epoch', epochsBefore + at);
end
end

function note = best_note(info)
note = '';
if info.bestEpoch < info.epochs
  note = sprintf(' at epoch %d (last %.3g)', info.bestEpoch, info.lastRelres);
end
end

function reason = stop_reason(residual, threshold, run)
last = residual(end);
reason = '';
if any(isnan(residual))
  reason = 'nan';
elseif last <= run.noiseThreshold
  reason = 'discrepancy';
elseif last <= threshold
  reason = 'tol';
elseif numel(residual) > run.stallEpochs && stalled(sqrt(residual), run.stallEpochs, run.stallRatio)
  reason = 'stalled';
elseif numel(residual) >= run.maxEpochs
  reason = 'maxepochs';
end
end

% The last `window` epochs brought the residual no lower than `ratio` of it
% below its least value before them. The least values, not the last ones:
% with random orders the residual goes up and down from epoch to epoch while
% it falls.
function s = stalled(r, window, ratio)
s = min(r(end - window + 1:end)) > (1 - ratio) * min(r(1:end - window));
end

%!test
%! % Orthogonal equations: the first epoch solves them, and the solve stops on Tol.
%! A = sparse ([1, 2, 3], [1, 3, 2], [2, 4, 2]);
%! [x, info] = dorvel_solve (A, [6; -2; 1], 'Threads', 1, 'Display', 'off');
%! assert (x, [3; 0.5; -0.5]);
%! assert ([info.epochs, info.converged], [1, true]);
%! assert (info.reason, 'tol');
%!test
%! % The box cuts the solution off: x stays in it and the residual stalls.
%! A = sparse ([1, 2, 3], [1, 3, 2], [2, 4, 2]);
%! [x, info] = dorvel_solve (A, [6; -2; 1], 'Lower', 0, 'Upper', 2, 'Threads', 1, 'Display', 'off');
%! assert (x, [2; 0.5; 0]);
%! assert (info.reason, 'stalled');
%!error <dorvel_solve: Relaxation must be a number in the open interval \(0, 2\)>
%! dorvel_solve (speye (2), [1; 1], 'Relaxation', 2);
