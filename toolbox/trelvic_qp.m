function [x, info] = trelvic_qp(Q, c, varargin)
%TRELVIC_QP  Bounded L1-regularised dense quadratic program, stopped on its fixed-point residual.
%
%   x = trelvic_qp(Q, c)
%   x = trelvic_qp(Q, c, 'Name', value, ...)    or  trelvic_qp(Q, c, opts) with a struct
%   [x, info] = trelvic_qp(...)
%
%   solves
%       min 0.5*x'*Q*x - c'*x + Lambda*norm(x, 1) + ObjConst   subject to  Lower <= x <= Upper
%   for a dense symmetric p-by-p Q with a positive diagonal, by m_trelvic
%   (asynchronous parallel randomised coordinate descent). The solve stops
%   when the fixed-point residual of the method, with g = Q*x - c,
%       r_j = x_j - clamp(soft(x_j - g_j/Q_jj, Lambda/Q_jj), Lower_j, Upper_j),
%   is small: max(abs(r)) <= Tol*max(1, max(abs(x))). r is 0 exactly at the
%   solution: no coordinate step would move x. For a convex Q (positive
%   semidefinite) that solution is the minimum.
%
%   Options (names in any case)
%     'Lambda'     L1 weight, >= 0                                 default 0
%     'Lower'      lower bounds: a scalar or p values, -Inf allowed  default -Inf
%     'Upper'      upper bounds: a scalar or p values, Inf allowed   default Inf
%     'ObjConst'   constant added to the objective                 default 0
%     'X0'         starting point ([], a scalar or p values), projected
%                  into the bounds                                  default 0
%     'Threads'    workers                      default: the machine's cores, at most p
%     'Tol'        relative fixed-point residual to stop at         default 1e-8
%     'MaxEpochs'  epoch limit                                      default 1000
%     'Display'    'off', 'final' (one line at the end) or 'iter'
%                  (a line per check: epoch, objective, residual,
%                  seconds)                                         default 'final'
%
%   Outputs
%     x     p-by-1 solution.
%     info  struct: residual (the relative residual at x), epochs,
%           converged (true when Tol was met), reason ('tol', 'maxepochs' or
%           'nan': the objective became NaN), objective (the objective after
%           every epoch run, as m_trelvic reports it), time (seconds),
%           threads.
%
%   The residual is checked after runs of epochs whose length adapts to how
%   fast it falls, no more than five epochs (two passes over Q each) to a
%   check (one pass). With
%   'Threads', 1 a run is fixed by m_trelvic's random state, which continues
%   from call to call ("clear m_trelvic" restarts it). Ctrl-C stops a solve
%   as it stops m_trelvic.
%
%   Example: a long-only allocation with a cap of 10% per asset
%     G = randn(200, 40);  Q = G'*G/200 + 0.01*eye(40);  mu = 0.01*rand(40, 1);
%     [w, info] = trelvic_qp(Q, mu, 'Lower', 0, 'Upper', 0.1, 'Display', 'off');
%     disp(info.reason)
%
%   See also m_trelvic, trelvic_lasso, trelvic_path, dorvel_solve.

fname = 'trelvic_qp';
defaults = struct('Lambda', 0, 'Lower', -Inf, 'Upper', Inf, 'ObjConst', 0, 'X0', [], ...
                  'Threads', [], 'Tol', 1e-8, 'MaxEpochs', 1000, 'Display', 'final');
opts = parse_options(fname, defaults, varargin);
[Q, c, p] = read_problem(fname, Q, c);
lambda = read_scalar(fname, 'Lambda', opts.Lambda, 0, realmax, false);
objConst = read_scalar(fname, 'ObjConst', opts.ObjConst, -realmax, realmax, false);
[lower, upper] = read_bounds(fname, opts, p);
x = read_start(fname, opts.X0, lower, upper);
nThread = read_threads(fname, opts.Threads, p, 'order of Q');
tol = read_scalar(fname, 'Tol', opts.Tol, 0, Inf, false);
maxEpochs = read_scalar(fname, 'MaxEpochs', opts.MaxEpochs, 1, 2^31 - 1, true);
level = read_display(fname, opts.Display);
lowerArg = finite_or_empty(lower, -Inf);
upperArg = finite_or_empty(upper, Inf);

% A check's threads: enough that each has work worth starting it for.
checkThreads = max(1, min(nThread, floor(p^2 / 50000)));
started = tic;
objective = zeros(0, 1);
checked = zeros(0, 1);
measured = zeros(0, 1);
chunk = 1;
while true
  k = min(chunk, maxEpochs - numel(objective));
  [x, history] = call_quietly('m_trelvic', nThread, Q, c, objConst, x, lambda, lowerArg, upperArg, k, -Inf);
  objective = [objective; history];
  residual = m_qp_residual(checkThreads, Q, c, x, lambda, lowerArg, upperArg) / max(1, max(abs(x)));
  checked(end + 1, 1) = numel(objective);
  measured(end + 1, 1) = residual;
  say(level, 2, '%s: epoch %d  objective %.12g  residual %.3g  %.3f s\n', ...
      fname, numel(objective), objective(end), residual, toc(started));
  if any(isnan(history))
    reason = 'nan';
  elseif residual <= tol
    reason = 'tol';
  elseif numel(objective) >= maxEpochs
    reason = 'maxepochs';
  else
    chunk = next_chunk(checked, measured, tol, p^2, 2 * p^2);
    continue
  end
  break
end

info = struct('residual', residual, 'epochs', numel(objective), 'converged', strcmp(reason, 'tol'), ...
              'reason', reason, 'objective', objective, 'time', toc(started), 'threads', nThread);
say(level, 1, '%s: %s after %d epochs: residual %.3g (Tol %.3g), objective %.12g, %.3f s\n', ...
    fname, reason, info.epochs, residual, tol, objective(end), info.time);
end

function [Q, c, p] = read_problem(fname, Q, c)
if ~isnumeric(Q) || ~isreal(Q) || ndims(Q) ~= 2 || size(Q, 1) ~= size(Q, 2) || isempty(Q)
  error('trelvic:input', '%s: Q must be a real square matrix', fname);
end
Q = double(full(Q));
p = size(Q, 1);
check_finite(fname, 'Q', Q);
if ~isequal(Q, Q.')
  error('trelvic:input', '%s: Q must be symmetric (for a Q symmetric up to rounding, pass (Q + Q'')/2)', fname);
end
bad = find(diag(Q) <= 0, 1);
if ~isempty(bad)
  error('trelvic:input', '%s: Q must have a positive diagonal (Q(%d,%d) = %g)', fname, bad, bad, Q(bad, bad));
end
if ~isnumeric(c) || ~isreal(c) || numel(c) ~= p
  error('trelvic:input', '%s: c must be real with p elements (p = %d)', fname, p);
end
check_finite(fname, 'c', c);
c = double(full(c(:)));
end

%!test
%! % A diagonal Q separates: x_j = clamp(soft(c_j/Q_jj, Lambda/Q_jj), l_j, u_j).
%! [x, info] = trelvic_qp (diag ([2, 4, 1]), [3; -1; 0.5], 'Lambda', 0.5, 'Lower', [-Inf; -Inf; 1], ...
%!                         'Upper', [1; Inf; 2], 'Threads', 1, 'Display', 'off');
%! assert (x, [1; -0.125; 1], 1e-12);
%! assert (info.converged && strcmp (info.reason, 'tol'));
%!error <trelvic_qp: Q must have a positive diagonal \(Q\(2,2\) = 0\)>
%! trelvic_qp ([1, 0; 0, 0], [1; 1]);
