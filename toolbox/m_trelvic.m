%M_TRELVIC  Bounded L1-regularised dense quadratic minimisation by parallel coordinate descent.
%
%   [x, objHistory] = m_trelvic(nThread, Q, c, objConst, x0, lambda, ...
%                               lowerBound, upperBound, maxEpoch, minObj)
%
%   minimises F(x) = 0.5*x'*Q*x - c'*x + lambda*norm(x, 1) + objConst
%   subject to lowerBound <= x <= upperBound, for a dense symmetric p-by-p
%   matrix Q with a positive diagonal. nThread workers update x without locks
%   (asynchronous randomised coordinate descent) and meet at a barrier three
%   times per epoch; then F is measured, printed and compared with minObj. With one worker the result
%   is fixed by the module's random state, which continues from call to call;
%   "clear m_trelvic" restarts it.
%
%   Inputs (real double; scalars are read as their first element)
%     nThread     number of workers, 1 to p; a fraction is truncated.
%     Q           full p-by-p matrix, p below 2^31.
%     c           p values.
%     objConst    constant added to every reported F.
%     x0          starting point: [] (zeros), a scalar (every entry), or p
%                 values as a row or a column.
%     lambda      L1 weight; when it is not above 0 there is neither
%                 shrinkage nor an L1 term in F.
%     lowerBound  p values, or empty (either dimension 0) for no lower bound.
%     upperBound  p values, or empty for no upper bound.
%     maxEpoch    epoch limit, a whole number below 2^31; a fraction is truncated.
%     minObj      stop after the first epoch whose F is not above minObj.
%
%   Outputs
%     x           p-by-1 solution.
%     objHistory  nEpoch-by-1, F after each epoch run; only when asked for.
%
%   Stopping a solve
%     Ctrl-C stops a solve at the end of the current epoch: no output is
%     assigned and the workspace is as it was before the call. SIGTERM, or
%     SIGHUP when the terminal is closed, ends Octave at the same point,
%     saving the workspace to octave-workspace as Octave does. MATLAB does
%     not check yet: there a solve runs to its end.
%
%   Console output
%     in trelvic() ...
%     <nThread> threads are solving the problem ...
%     begin epoch(<e>/<maxEpoch>)......compute object......done: obj = <F>   (one line per epoch)
%     achieved the minimum object value                                     (when minObj is reached)
%     finish
%   The macOS build also prints nEpoch=<number of epochs run>.
%
%   Errors (Octave shows them after "m_trelvic: ", with no identifier)
%     MATLAB:trelvic: 10 inputs required.      another number of inputs
%     MATLAB:trelvic: input <k> (<name>) <what>.
%                                              a refused input, before anything is printed:
%                                              must be a real full double array. /
%                                              must not be empty. / must be at least 1. /
%                                              must be a whole count: not NaN, not infinite,
%                                              not negative, below 2^64. / must be below 2^31. /
%                                              must be square. / must have fewer than 2^31 columns. /
%                                              must have at least <n> elements.
%     MATLAB:error in the initial value.       x0 of another shape (a 0-by-1 x0 is not empty)
%     MATLAB:error in computing.               nothing solved: nThread greater than p,
%                                              maxEpoch 0, no memory, or a worker that could
%                                              not be started or joined
%   The host raises its own errors, which do not begin with MATLAB:, when it
%   cannot allocate an array the module asks for (in Octave, for example,
%   "m_trelvic: failed to allocate <n> bytes of memory").
%
%   Performance
%     For an L1 least-squares problem whose A has long (dense) rows, this
%     module on Q = A'*A, c = A'*b, objConst = b'*b/2 is far faster than
%     m_sp_trelvic, whose epoch costs the sum over the rows of A of the
%     squared row length.
%     With several workers the objective can rise from one epoch to the
%     next on strongly coupled problems (off-diagonal entries of Q close to
%     its diagonal, as from nearly parallel rows of A); one worker descends
%     monotonically.
%     Choose nThread up to the number of physical cores. Past them workers
%     share cores, and every epoch waits for its slowest worker. Problems
%     whose x and matrix fit in the cache gain less from more workers than
%     large ones: there every read of an element another worker has just
%     written moves a cache line between cores.
%
%   Example: a box-constrained quadratic programme
%     R = randn(400, 200);  Q = R'*R;  c = randn(200, 1);
%     [x, F] = m_trelvic(4, Q, c, 0, [], 0, -ones(200, 1), ones(200, 1), 200, -Inf);
%
%   See also trelvic_qp, m_sp_trelvic, m_dorvel.

%!test
%! % Diagonal Q: one sweep reaches the minimum, each x_j shrunk and clipped
%! % alone; x_2 stops at its lower bound and x_3 at its upper one.
%! evalc ("[x, F] = m_trelvic (1, diag ([4, 4, 8]), [10; -9; 6], 0.75, [], 2, -ones (3, 1), [5; 5; 0.25], 2, -Inf);");
%! assert (x, [2; -1; 0.25]);
%! assert (F, [-13; -13]);
%!error <MATLAB:trelvic: input 2 \(Q\) must be square\.>
%! m_trelvic (1, ones (3, 2), ones (3, 1), 0, [], 0, [], [], 2, 0);
