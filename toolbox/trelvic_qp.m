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
%   diagonal, by coordinate descent and Newton steps in m_qp. The solve
%   stops on the fixed-point residual of coordinate descent, with
%   g = Q*x - c,
%       r_j(x) = x_j - clamp(soft(x_j - g_j/Q_jj, Lambda/Q_jj), Lower_j, Upper_j),
%   each step weighted by w_j = sqrt(Q_jj), relative to its value at z, the
%   point of the box nearest 0 (where the default start is):
%       max(w.*abs(r(x))) <= Tol*max(w.*abs(r(z)))    (Tol alone when r(z) = 0).
%   r is 0 exactly at the solution: no coordinate step would move x. For a
%   convex Q (positive semidefinite) that solution is the minimum. The size
%   of x has no part in the stop (nor the scale of any one coordinate, at
%   Lambda = 0), so a solve that runs off along a ray never meets it.
%
%   Options (names in any case)
%     'Lambda'     L1 weight, >= 0                                 default 0
%     'Lower'      lower bounds: a scalar or p values, -Inf allowed  default -Inf
%     'Upper'      upper bounds: a scalar or p values, Inf allowed   default Inf
%     'ObjConst'   constant added to the objective                 default 0
%     'X0'         starting point ([], a scalar or p values), projected
%                  into the bounds                                  default 0
%     'Threads'    the most workers: the solve starts one per 2^18
%                  entries of Q (one up to p = 512), and no more than the
%                  cores that no other thread wants as it starts; the
%                  result is the same with any number   default: the machine's cores, at most p
%     'Tol'        relative fixed-point residual to stop at         default 1e-8
%     'MaxEpochs'  epoch limit (sweeps and Newton phases)            default 1000
%     'Display'    'off', 'final' (one line at the end) or 'iter'
%                  (a line per check: epoch, objective, residual,
%                  seconds)                                         default 'final'
%
%   Outputs
%     x     p-by-1 solution.
%     info  struct: residual (the relative residual at x), epochs,
%           converged (true when Tol was met), reason ('tol', 'maxepochs',
%           'nan': the objective became NaN or infinite, or 'unbounded': x
%           found a ray x + t*d, t > 0, that leaves the box through no
%           bound, with Q*d = 0 and c'*d > Lambda*norm(d, 1) to rounding,
%           along which the objective falls without bound), objective (at
%           the start and after every epoch), time (seconds), threads (the
%           most workers, as given).
%
%   How it works. Q is read once, on the workers, before the solve: every
%   value finite, Q exactly symmetric, its diagonal above 0. The method
%   keeps the gradient g = Q*x - c. An epoch sweeps the working set, the
%   coordinates that a step would move and those free inside their boxes,
%   in increasing order, and adds to g the columns of Q of the coordinates
%   that moved, split by rows among the workers. Sweeps find which
%   coordinates end on a bound or at 0; when their own pace says they would
%   cost far more than a Newton step, an epoch is a Newton phase instead:
%   rounds that sort the coordinates by where their step would take them
%   (held on a bound or at 0, or free with a sign), solve the free block
%   exactly by a Cholesky factor (the host's LAPACK, in tiles on the
%   workers) and search along the projected Newton path. A working set of
%   at most 512 coordinates is swept on its own entries of Q, with a Newton
%   phase every few sweeps. After every epoch a pass over g (not over Q)
%   gives the residual, the objective and the next working set. A solve
%   that meets a direction of negative curvature stops with an error: Q
%   must be positive semidefinite. Ctrl-C stops a solve between two of its
%   blocks of coordinates.
%
%   Bits. A run gives the same bits every time, and the same with any
%   number of 'Threads': the workers split sums by rows and tiles, never a
%   sum itself. The factors come from the BLAS and LAPACK of the host
%   (Octave's own, MATLAB's), so on a host with other libraries, or in the
%   Windows build of the substitute host, which has its own loops in their
%   place, the last bits may differ.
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
reasons = {'tol', 'maxepochs', 'nan', '', 'unbounded'};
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
