function [x, info] = trelvic_qp(Q, c, varargin)
%TRELVIC_QP  Bounded L1-regularised dense quadratic program, stopped on its fixed-point residual.
%
%   x = trelvic_qp(Q, c)
%   x = trelvic_qp(Q, c, 'Name', value, ...)    or  trelvic_qp(Q, c, opts) with a struct
%   [x, info] = trelvic_qp(...)
%
%   solves
%       min 0.5*x'*Q*x - c'*x + Lambda*norm(x, 1) + ObjConst   subject to  Lower <= x <= Upper
%   for a dense symmetric positive semidefinite p-by-p Q with a positive
%   diagonal, by coordinate descent in m_qp. The solve stops when the
%   fixed-point residual of the method, with g = Q*x - c,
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
%           'nan': the objective became NaN or infinite), objective (at the
%           start and after every epoch), time (seconds), threads.
%
%   How it works. Q is read once, on the workers, before the solve: every
%   value finite, Q exactly symmetric, its diagonal above 0. The method
%   keeps the gradient g = Q*x - c. An epoch sweeps the working set, the
%   coordinates that a step would move and those free inside their boxes,
%   in increasing order, and adds to g the columns of Q of the coordinates
%   that moved, split by rows among the workers: an epoch reads the columns
%   that moved, not all of Q. A working set of at most 512 coordinates is
%   swept on its own entries of Q, with Newton steps on its free ones. After
%   every epoch a pass over g (not over Q) gives the residual, the objective
%   and the next working set. A run gives the same bits with any number of
%   'Threads'. A solve that moves x along a direction of negative curvature
%   stops with an error: Q must be positive semidefinite. Ctrl-C stops a
%   solve between two of its blocks of coordinates.
%
%   Example: a long-only allocation with a cap of 10% per asset
%     G = randn(200, 40);  Q = G'*G/200 + 0.01*eye(40);  mu = 0.01*rand(40, 1);
%     [w, info] = trelvic_qp(Q, mu, 'Lower', 0, 'Upper', 0.1, 'Display', 'off');
%     disp(info.reason)
%
%   See also m_qp, trelvic_lasso, trelvic_path, dorvel_solve.

fname = 'trelvic_qp';
check_inputs(fname, nargin, {'Q', 'c'}, 'trelvic_qp(Q, c, ''Name'', value, ...)');
defaults = struct('Lambda', 0, 'Lower', -Inf, 'Upper', Inf, 'ObjConst', 0, 'X0', [], ...
                  'Threads', [], 'Tol', 1e-8, 'MaxEpochs', 1000, 'Display', 'final');
opts = parse_options(fname, defaults, varargin);
p = read_order(fname, Q);
lambda = read_scalar(fname, 'Lambda', opts.Lambda, 0, realmax, false);
objConst = read_scalar(fname, 'ObjConst', opts.ObjConst, -realmax, realmax, false);
[lower, upper] = read_bounds(fname, opts, p);
x = read_start(fname, opts.X0, lower, upper);
nThread = read_threads(fname, opts.Threads, p, 'order of Q');
tol = read_scalar(fname, 'Tol', opts.Tol, 0, Inf, false);
maxEpochs = read_scalar(fname, 'MaxEpochs', opts.MaxEpochs, 1, 2^31 - 1, true);
level = read_display(fname, opts.Display);
c = read_vector(fname, 'c', c, p, sprintf('p elements (p = %d)', p));

started = tic;
[x, objective, residual, code, curvature] = solve(fname, nThread, double(full(Q)), c, x, lambda, ...
    finite_or_empty(lower, -Inf), finite_or_empty(upper, Inf), objConst, tol, maxEpochs, double(level >= 2));
if code == 3
  error('trelvic:input', ['%s: Q must be positive semidefinite (the solve moved x along a direction d ' ...
                          'with d''*Q*d/(d''*d) = %g)'], fname, curvature);
end
reasons = {'tol', 'maxepochs', 'nan'};
reason = reasons{code + 1};
info = struct('residual', residual, 'epochs', numel(objective) - 1, 'converged', strcmp(reason, 'tol'), ...
              'reason', reason, 'objective', objective, 'time', toc(started), 'threads', nThread);
say(level, 1, '%s: %s after %d epochs: residual %.3g (Tol %.3g), objective %.12g, %.3f s\n', ...
    fname, reason, info.epochs, residual, tol, objective(end), info.time);
end

% Q's class and shape, read without a pass over its values: those are
% checked by m_qp, on its workers.
function p = read_order(fname, Q)
refuse_logical(fname, 'Q', Q, 'matrix');
if ~isnumeric(Q) || ~isreal(Q) || ndims(Q) ~= 2 || size(Q, 1) ~= size(Q, 2)
  error('trelvic:input', '%s: Q must be a real square matrix', fname);
end
if isempty(Q)
  error('trelvic:input', '%s: Q must not be empty', fname);
end
p = size(Q, 1);
end

% m_qp, with its refusals of Q in this function's words.
function [x, objective, residual, code, curvature] = solve(fname, varargin)
try
  [x, objective, residual, code, curvature] = m_qp(varargin{:});
catch err
  what = regexp(err.message, 'MATLAB:qp: input 2 \(Q\) (.*)\.$', 'tokens', 'once');
  if isempty(what)
    rethrow(err);
  end
  error('trelvic:input', '%s: Q %s', fname, what{1});
end
end

%!test
%! % A diagonal Q separates: x_j = clamp(soft(c_j/Q_jj, Lambda/Q_jj), l_j, u_j).
%! [x, info] = trelvic_qp (diag ([2, 4, 1]), [3; -1; 0.5], 'Lambda', 0.5, 'Lower', [-Inf; -Inf; 1], ...
%!                         'Upper', [1; Inf; 2], 'Threads', 1, 'Display', 'off');
%! assert (x, [1; -0.125; 1], 1e-12);
%! assert (info.converged && strcmp (info.reason, 'tol'));
%!error <trelvic_qp: Q must have a positive diagonal \(Q\(2,2\) = 0\)>
%! trelvic_qp ([1, 0; 0, 0], [1; 1]);
