function [x, info] = trelvic_lasso(A, b, lambda, varargin)
%TRELVIC_LASSO  Bounded L1-regularised (or elastic-net) sparse least squares, stopped on a certified duality gap.
%
%   x = trelvic_lasso(A, b, lambda)
%   x = trelvic_lasso(A, b, lambda, 'Name', value, ...)   or  trelvic_lasso(A, b, lambda, opts)
%   [x, info] = trelvic_lasso(...)
%
%   solves
%       min P(x) = 0.5*norm(A*x - b)^2 + lambda*norm(x, 1)   subject to  Lower <= x <= Upper
%   for a sparse M-by-N A (a full A is converted), or with 'Alpha' and
%   'PenaltyFactor' the elastic net with a factor w_j per coordinate,
%       min P(x) = 0.5*norm(A*x - b)^2 + lambda*sum_j w_j*(alpha*abs(x_j) + (1 - alpha)/2*x_j^2),
%   with 'Intercept' an unpenalised intercept c as well,
%       min over x and c of 0.5*norm(A*x + c - b)^2 + (the penalty above),
%   and with 'Standardize' the penalty of coordinate j on the scale of its
%   column standardised (see Options: lambda*w_j*(alpha*s_j*abs(x_j) +
%   (1 - alpha)/2*s_j^2*x_j^2)), by coordinate descent in
%   m_lasso (the engine it shares with trelvic_path), and stops when the
%   relative duality gap (P(x) - D(theta))/P(x) is at most Tol. D(theta) is
%   the dual objective at a dual point built from the residual: a lower
%   bound on the optimum P(x*), so on return P(x) - P(x*) <= info.gap, a
%   certificate that holds for any bounds: both finite, one side infinite,
%   0 outside them, Lower = Upper.
%
%   The dual. With r = b - A*x and g = A'*r, and for coordinate j
%       h*_j(s) = max over l_j <= t <= u_j of s*t - lambda*abs(t)
%   (the maximiser is u_j when s > lambda, l_j when s < -lambda, otherwise
%   the box point nearest 0),
%       D(theta) = -0.5*norm(theta)^2 + theta'*b - sum_j h*_j((A'*theta)_j)
%   is at most P(x*) for every theta (Fenchel-Young, once for the least
%   squares term, once for each coordinate's term). theta = scale*r, with
%   scale the largest value up to 1 that keeps s*g_j <= lambda where
%   u_j = Inf and s*g_j >= -lambda where l_j = -Inf (elsewhere h*_j is
%   finite for every s). With the elastic net the coordinate's term is
%       h*_j(s) = max over l_j <= t <= u_j of s*t - lambda*w_j*(alpha*abs(t) + (1 - alpha)/2*t^2),
%   finite for every s where (1 - alpha)*w_j > 0 (the maximiser is
%   sign(s)*max(abs(s) - lambda*alpha*w_j, 0)/(lambda*(1 - alpha)*w_j)
%   moved into the box), so the scale is bounded by the other coordinates
%   alone, with lambda*alpha*w_j in place of lambda. At the solution scale = 1 and D = P. The best D
%   found so far in a solve is kept; r is recomputed from x for every
%   certificate.
%
%   lambda = 0 with a side without a bound (non-negative or plain least
%   squares). There D is finite only where g has the right sign, so the gap
%   closes only at the exact solution. Such a solve also stops, with reason
%   'firstorder', when no coordinate step could lower P much any more: the
%   sum over j of what one exact step of coordinate j alone would lower P
%   by is at most Tol*P(x). That is a first-order optimality measure, not a
%   certificate: on strongly coupled columns P(x) may still be further above
%   the optimum, so info.converged is false for it. info.relgap says what
%   the gap certifies. The same holds
%   at every lambda for a coordinate with w_j = 0 and one side without a
%   bound: such a solve stops on the same measure. Coordinates with w_j = 0
%   and no bound on either side (up to 64 of them, their columns not
%   nearly dependent) are certified all the same at lambda > 0: the dual
%   point is the residual made orthogonal to their columns (least squares
%   on them), where their terms of D vanish, so such solves stop on Tol.
%
%   Options (names in any case)
%     'Lower', 'Upper'  bounds: a scalar or N values, -Inf/Inf allowed
%                  (Lower = Inf, Upper = -Inf refused)   default -Inf, Inf
%     'X0'         starting point ([], a scalar or N values), projected
%                  into the bounds                       default 0
%     'Threads'    workers at most, for the solve and the checks of A
%                  default: the machine's cores, at most N
%     'Tol'        relative duality gap to stop at       default 1e-6
%     'MaxEpochs'  epoch limit                           default 1000
%     'Display'    'off', 'final' (one line at the end) or 'iter' (a line
%                  per check: epoch, objective, relative gap of the working
%                  set or of the whole problem, seconds)  default 'final'
%     'At'         A' already formed: accepted and checked (sizes,
%                  non-zeros, one product), though the engine needs no
%                  transpose                             default []
%     'Alpha'      elastic-net mixing in [0, 1], glmnet's convention: 1 the
%                  Lasso, 0 ridge regression             default 1
%     'PenaltyFactor'  N factors w_j >= 0 of each coordinate's penalty, 0
%                  for an unpenalised one; taken as given (glmnet rescales
%                  them to sum to N, this function does not)  default all 1
%     'Intercept'  true to fit an unpenalised intercept c (returned in
%                  info.intercept): the loss is 0.5*norm(A*x + c - b)^2,
%                  minimised over c too, so c = mean(b - A*x). A stays
%                  sparse: its columns are centred implicitly, and the dual
%                  point is kept in the centred space (its entries sum to
%                  0), so the certificate covers x and c. A constant column
%                  (0 once centred) is held at the box point nearest 0
%                                                            default false
%     'Standardize'  true to penalise each coordinate on the scale of its
%                  column divided by s_j = sqrt(mean((a_j - mean(a_j)).^2)),
%                  the standard deviation with the 1/M convention (centred
%                  with or without 'Intercept', as glmnet does): the penalty
%                  lambda*sum_j w_j*(alpha*s_j*abs(x_j) + (1 - alpha)/2*s_j^2*x_j^2).
%                  x, X0 and the bounds stay on the original scale; a column
%                  with s_j = 0 is held at the box point nearest 0, and
%                  lambda_max is that of the scaled columns a_j/s_j (see
%                  trelvic_path)                              default false
%     'Weights'    M row weights v_i >= 0 (not all 0): the loss becomes
%                  0.5*sum(v.*(A*x + c - b).^2), glmnet's weights (which it
%                  rescales to sum to M, this function does not). A is not
%                  copied; the intercept's means and Standardize's
%                  deviations are the weighted ones (divided by sum(v)), and
%                  the certificate is that of the weighted problem
%                                                            default [] (all 1)
%   Every option is checked before any pass over the data. The switches
%   take true or false, or 0 or 1.
%
%   Beside glmnet (family 'gaussian'). Its loss is
%   0.5/M*norm(A*x + c - b)^2, so its lambda is this lambda over M; its
%   intercept and standardize default to TRUE, here both are false, so that
%   calls without them keep their meaning; it rescales penalty.factor to
%   sum to N, here the factors are taken as given; it divides b by its
%   standard deviation internally (1/M, centred with an intercept, the root
%   mean square without) and scales the solution back, which leaves the
%   Lasso's answer as it is but with alpha < 1 divides its ridge term by
%   that deviation: to match glmnet with alpha < 1, give a b whose
%   deviation is 1. Its limits must hold 0; bounds here need not.
%
%   Outputs
%     x     N-by-1 solution.
%     info  struct: relgap, gap, primal (P(x)), dual (the best D found),
%           epochs, converged (true when the gap met Tol: reason 'tol',
%           the only certified stop), reason ('tol', 'firstorder' (not
%           certified, see above), 'maxepochs', 'nan', or 'stalled' when rounding
%           keeps the gap above Tol at a point no coordinate can leave),
%           intercept (c, 0 without 'Intercept'), objective (P after
%           every epoch run), time (seconds), threads
%           (the workers the solve ended with: fewer than asked when the
%           asynchronous updates stopped descending and it went on with
%           fewer).
%
%   The engine sweeps a working set: the coordinates away from the box
%   point nearest 0 and those the sequential strong rule keeps (from
%   lambda_max, see trelvic_path), each update keeping the residual (one
%   pass over the column, no copy of A). Runs of epochs are checked on the
%   set alone, their length adapted so that a check costs about a tenth of
%   the epochs; once the set's gap is met, the gap is computed on the whole
%   problem, and coordinates that violate their condition join the set.
%   With 'Threads', 1 the coordinates are swept in order: a run is fixed by
%   its inputs, to the bit. With more (never more than the cores idle when
%   the call starts), a phase (a sweep, a check) goes to several workers
%   only where it holds enough work for them and where phases of its kind
%   and size have run faster so than on one, timed as the solve runs (on a
%   busy machine the solve goes on alone); the workers then share
%   the residual without locks, and where the objective rises or the gap
%   stalls the solve halves them for that lambda. With few long columns (at
%   most 500, and at least N^2 stored) the updates move the gradient from
%   A'*A on one worker. Ctrl-C stops a solve between two of its phases. The engine does not use m_sp_trelvic, so the 9-input build
%   of that module (macOS) does not limit lambda.
%
%   Example: non-negative sparse regression
%     A = sprandn(2000, 500, 0.02);  truth = full(max(0, sprandn(500, 1, 0.05)));
%     b = A*truth + 0.01*randn(2000, 1);
%     [x, info] = trelvic_lasso(A, b, 0.1, 'Lower', 0, 'Display', 'off');
%     fprintf('%s after %d epochs, relative gap %.2g\n', info.reason, info.epochs, info.relgap);
%
%   See also trelvic_path, m_lasso, trelvic_qp, dorvel_solve.

fname = 'trelvic_lasso';
check_inputs(fname, nargin, {'A', 'b', 'lambda'}, 'trelvic_lasso(A, b, lambda, ''Name'', value, ...)');
[X, run] = lasso_run(fname, A, b, lambda, varargin, false);
x = full(X(:, 1));
info = struct('relgap', run.relgap, 'gap', run.primal - run.dual, 'primal', run.primal, 'dual', run.dual, ...
              'epochs', run.epochs, 'converged', run.converged, 'reason', run.reason{1}, ...
              'intercept', run.intercept(1), 'objective', run.objective, 'time', run.total, ...
              'threads', run.threads);
if run.opts.Display >= 1
  fprintf('%s: %s after %d epochs: relative gap %.3g (Tol %.3g), objective %.12g, %.3f s\n', ...
          fname, info.reason, info.epochs, info.relgap, run.opts.Tol, info.primal, info.time);
end
end

%!test
%! % Orthogonal columns separate the problem: x_j = clamp(soft(a_j'*b/|a_j|^2, lambda/|a_j|^2), l_j, u_j).
%! A = sparse ([1, 2, 3, 4], [1, 1, 2, 2], [1, 1, 2, 0]);
%! b = [3; 1; 4; 7];
%! [x, info] = trelvic_lasso (A, b, 1, 'Upper', [1.5; Inf], 'Threads', 1, 'Display', 'off');
%! assert (x, [1.5; 1.75], 1e-12);
%! assert (info.dual <= (0.5 * norm (A * x - b)^2 + norm (x, 1)) * (1 + 1e-14) && info.relgap <= 1e-6);
%!error <trelvic_lasso: Lower must have 1 or N elements \(N = 2\)>
%! trelvic_lasso (speye (2), [1; 1], 1, 'Lower', [0; 0; 0]);
