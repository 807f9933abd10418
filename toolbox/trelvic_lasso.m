function [x, info] = trelvic_lasso(A, b, lambda, varargin)
%TRELVIC_LASSO  Bounded L1-regularised sparse least squares, stopped on a certified duality gap.
%
%   x = trelvic_lasso(A, b, lambda)
%   x = trelvic_lasso(A, b, lambda, 'Name', value, ...)   or  trelvic_lasso(A, b, lambda, opts)
%   [x, info] = trelvic_lasso(...)
%
%   solves
%       min P(x) = 0.5*norm(A*x - b)^2 + lambda*norm(x, 1)   subject to  Lower <= x <= Upper
%   for a sparse M-by-N A (a full A is converted) by m_sp_trelvic
%   (asynchronous parallel randomised coordinate descent), and stops when the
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
%   finite for every s). At the solution scale = 1 and D = P. The best D
%   found so far in a solve is kept. With lambda = 0 and a side without a
%   bound, D is finite only where g has the right sign there: the gap then
%   closes only at the exact solution (give finite bounds or lambda > 0).
%
%   Options (names in any case)
%     'Lower', 'Upper'  bounds: a scalar or N values, -Inf/Inf allowed
%                                                        default -Inf, Inf
%     'X0'         starting point ([], a scalar or N values), projected
%                  into the bounds                       default 0
%     'Threads'    workers        default: the machine's cores, at most N
%     'Tol'        relative duality gap to stop at       default 1e-6
%     'MaxEpochs'  epoch limit                           default 1000
%     'Display'    'off', 'final' (one line at the end) or 'iter' (a line
%                  per check: epoch, objective, relative gap of the working
%                  set or of the whole problem, seconds)  default 'final'
%     'At'         A' already formed, to save the transpose (checked:
%                  sizes, non-zeros, and one product)    default []
%
%   Outputs
%     x     N-by-1 solution.
%     info  struct: relgap, gap, primal (P(x)), dual (the best D found),
%           epochs, converged (true when Tol was met), reason ('tol',
%           'maxepochs' or 'nan'), objective (P after every epoch run),
%           time (seconds), threads.
%
%   The module sweeps a working set: the coordinates away from the box point
%   nearest 0 and those whose optimality condition fails there. Runs of
%   epochs are checked on the set alone (m_lasso_gap, on the same threads),
%   their length adapted so that a check costs about a tenth of the epochs;
%   once the set's gap is met, the gap is computed on the whole problem, and
%   coordinates that violate their condition join the set. With 'Threads', 1 a run is fixed by m_sp_trelvic's random
%   state. Ctrl-C stops a solve as it stops m_sp_trelvic. With the 9-input
%   m_sp_trelvic (the macOS build), which has no L1 term, lambda must be 0.
%
%   Example: non-negative sparse regression
%     A = sprandn(2000, 500, 0.02);  truth = full(max(0, sprandn(500, 1, 0.05)));
%     b = A*truth + 0.01*randn(2000, 1);
%     [x, info] = trelvic_lasso(A, b, 0.1, 'Lower', 0, 'Display', 'off');
%     fprintf('%s after %d epochs, relative gap %.2g\n', info.reason, info.epochs, info.relgap);
%
%   See also trelvic_path, m_sp_trelvic, m_lasso_gap, trelvic_qp, dorvel_solve.

fname = 'trelvic_lasso';
defaults = struct('Lower', -Inf, 'Upper', Inf, 'X0', [], 'Threads', [], 'Tol', 1e-6, ...
                  'MaxEpochs', 1000, 'Display', 'final', 'At', []);
opts = parse_options(fname, defaults, varargin);
[prob, run, x] = read_lasso_run(fname, A, b, opts);
lambda = read_scalar(fname, 'lambda', lambda, 0, realmax, false);
check_lambda(fname, run, lambda);

[x, info] = lasso_solve(prob, run, lambda, x, lambda, []);
info = rmfield(info, 'g');
say(run.level, 1, '%s: %s after %d epochs: relative gap %.3g (Tol %.3g), objective %.12g, %.3f s\n', ...
    fname, info.reason, info.epochs, info.relgap, run.tol, info.primal, info.time);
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
