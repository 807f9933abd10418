function [x, info] = dorvel_solve(A, b, varargin)
%DORVEL_SOLVE  Sparse linear system by parallel randomised Kaczmarz, stopped on a relative residual or the noise level.
%
%   x = dorvel_solve(A, b)
%   x = dorvel_solve(A, b, 'Name', value, ...)    or  dorvel_solve(A, b, opts) with a struct
%   [x, info] = dorvel_solve(...)
%
%   drives the residual of the M equations A*x = b down, for a sparse M-by-N
%   A in its natural orientation (a full A is converted), by asynchronous
%   parallel randomised Kaczmarz iterations (m_dorvel; m_dorvel_box when a
%   bound is finite), optionally keeping Lower <= x <= Upper: every element
%   a step changes is clamped to its bounds right after the step, as in
%   ART, which suits tomography, where images are not negative.
%
%   The solve stops at the first of
%     'tol'          norm(A*x - b) <= Tol*norm(b), checked by the module
%                    after every epoch (Tol*norm(b) is the threshold when
%                    b = 0 too: then only the residual 0 meets Tol);
%     'discrepancy'  norm(A*x - b) <= Tau*NoiseLevel, the discrepancy
%                    principle, when the noise level norm(e) of b = b0 + e
%                    is known: iterating further fits the noise;
%     'stalled'      over the last 10 epochs the residual has not fallen
%                    below its least value before them by 1e-3 of it: an
%                    inconsistent system (or one that the box makes
%                    inconsistent) whose least residual is above the
%                    thresholds;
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
%     'Threads'     workers          default: the machine's cores, at most M
%     'Display'     'off', 'final' (one line at the end) or 'iter' (a line
%                   per run of epochs: epoch, relative residual, residual,
%                   seconds)                                      default 'final'
%     'At'          A' already formed, to save the transpose (checked:
%                   sizes, non-zeros, and one product)            default []
%
%   Outputs
%     x     N-by-1 solution.
%     info  struct: relres (norm(A*x - b)/norm(b) after every epoch run;
%           the residual itself when b = 0), epochs, converged (true for
%           'tol' and 'discrepancy'), reason, time (seconds), threads.
%
%   The module runs in calls of 20 epochs, then 40, 80 and 160 at most,
%   each continuing from the x of the one before; the history between calls
%   decides a stall. With 'Threads', 1 a run is fixed by the module's random
%   state, which continues from call to call ("clear m_dorvel m_dorvel_box"
%   restarts it). Ctrl-C stops a solve as it stops the module.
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
defaults = struct('X0', [], 'Relaxation', 1, 'Lower', -Inf, 'Upper', Inf, 'Tol', 1e-6, 'NoiseLevel', [], ...
                  'Tau', 1.02, 'MaxEpochs', 1000, 'Threads', [], 'Display', 'final', 'At', []);
opts = parse_options(fname, defaults, varargin);
prob = read_sparse_problem(fname, A, b, opts);
[m, n] = size(prob.A);
if m == 0 || n == 0
  error('trelvic:input', '%s: A must have at least one row and one column', fname);
end
x = read_start(fname, opts.X0, prob.lower, prob.upper);
relaxation = read_relaxation(fname, opts.Relaxation);
tol = read_scalar(fname, 'Tol', opts.Tol, 0, Inf, false);
normB = norm(prob.b);
threshold = (tol * normB)^2;
tau = read_scalar(fname, 'Tau', opts.Tau, 1, realmax, false);
noiseThreshold = -Inf;
if ~isempty(opts.NoiseLevel)
  noiseThreshold = (tau * read_scalar(fname, 'NoiseLevel', opts.NoiseLevel, 0, realmax, false))^2;
end
maxEpochs = read_scalar(fname, 'MaxEpochs', opts.MaxEpochs, 1, 2^53, true);
nThread = read_threads(fname, opts.Threads, m, 'rows of A');
level = read_display(fname, opts.Display);
[module, bounds] = module_for(prob);
% The module stops itself at the larger threshold; the other rules need the
% history, read between its calls.
minResidual = max(threshold, noiseThreshold);
scale = normB;
if scale == 0
  scale = 1;
end

started = tic;
residual = zeros(0, 1);
chunk = 20;
while true
  k = min(chunk, maxEpochs - numel(residual));
  [x, history] = call_quietly(module, nThread, prob.At, prob.b, x, relaxation, k, minResidual, bounds{:});
  residual = [residual; history];
  relres = sqrt(residual) / scale;
  say(level, 2, '%s: epoch %d  relres %.3g  residual %.6g  %.3f s\n', ...
      fname, numel(residual), relres(end), sqrt(residual(end)), toc(started));
  reason = stop_reason(residual, threshold, noiseThreshold, maxEpochs);
  if ~isempty(reason)
    break
  end
  chunk = min(2 * chunk, 160);
end

info = struct('relres', relres, 'epochs', numel(residual), ...
              'converged', any(strcmp(reason, {'tol', 'discrepancy'})), 'reason', reason, ...
              'time', toc(started), 'threads', nThread);
say(level, 1, '%s: %s after %d epochs: relative residual %.3g (Tol %.3g), %.3f s\n', ...
    fname, reason, info.epochs, relres(end), tol, info.time);
end

function relaxation = read_relaxation(fname, relaxation)
if ~isnumeric(relaxation) || ~isreal(relaxation) || numel(relaxation) ~= 1 || ~(relaxation > 0 && relaxation < 2)
  error('trelvic:input', '%s: Relaxation must be a number in the open interval (0, 2)', fname);
end
relaxation = double(full(relaxation));
end

% m_dorvel when no bound is finite, so that a solve without bounds is one of
% m_dorvel's; otherwise m_dorvel_box with the finite sides.
function [module, bounds] = module_for(prob)
lower = finite_or_empty(prob.lower, -Inf);
upper = finite_or_empty(prob.upper, Inf);
if isempty(lower) && isempty(upper)
  module = 'm_dorvel';
  bounds = {};
else
  module = 'm_dorvel_box';
  bounds = {lower, upper};
end
end

function reason = stop_reason(residual, threshold, noiseThreshold, maxEpochs)
last = residual(end);
window = 10;
reason = '';
if any(isnan(residual))
  reason = 'nan';
elseif last <= noiseThreshold
  reason = 'discrepancy';
elseif last <= threshold
  reason = 'tol';
elseif numel(residual) > window && stalled(sqrt(residual), window)
  reason = 'stalled';
elseif numel(residual) >= maxEpochs
  reason = 'maxepochs';
end
end

% The last `window` epochs brought the residual no lower than 1e-3 below its
% least value before them. The least values, not the last ones: with random
% orders the residual goes up and down from epoch to epoch while it falls.
function s = stalled(r, window)
s = min(r(end - window + 1:end)) > (1 - 1e-3) * min(r(1:end - window));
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
