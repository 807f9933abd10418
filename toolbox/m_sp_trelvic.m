%M_SP_TRELVIC  Bounded L1-regularised sparse least squares, solved by parallel coordinate descent.
%
%   [x, objHistory] = m_sp_trelvic(nThread, A, At, b, reserved, lambda, x0, ...
%                                  lowerBound, upperBound, maxEpoch, minObj)
%
%   minimises F(x) = 0.5*norm(A*x - b)^2 + lambda*norm(x, 1)
%   subject to lowerBound <= x <= upperBound, for a sparse M-by-N matrix A.
%   nThread workers update x without locks (asynchronous randomised coordinate
%   descent) and meet at a barrier three times per epoch; then F is measured,
%   printed and compared with minObj. With one worker the result is fixed by the module's random
%   state, which continues from call to call; "clear m_sp_trelvic" restarts it.
%
%   The macOS build takes nine inputs and has no L1 term:
%   [x, objHistory] = m_sp_trelvic(nThread, A, At, b, x0, lowerBound, upperBound, maxEpoch, minObj)
%
%   Inputs (real double; scalars are read as their first element)
%     nThread     number of workers, 1 to N; a fraction is truncated.
%     A           sparse M-by-N matrix.
%     At          sparse N-by-M, the transpose of A: At = A'.
%     b           M values, a full array.
%     reserved    any scalar; no effect.
%     lambda      L1 weight; shrinkage applies only when lambda > 0, while
%                 lambda*norm(x, 1) is always part of the reported F.
%     x0          starting point: [] (zeros), a scalar (every entry), or N
%                 values as a row or a column.
%     lowerBound  N values, or empty (either dimension 0) for no lower bound.
%     upperBound  N values, or empty for no upper bound.
%     maxEpoch    epoch limit, a whole number below 2^60; a fraction is truncated.
%     minObj      stop after the first epoch whose F is not above minObj.
%
%   Outputs
%     x           N-by-1 solution.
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
%     in sp_trelvic() ...
%     <nThread> threads are solving the problem ...
%     begin epoch(<e>/<maxEpoch>)......compute object......done: obj = <F>   (one line per epoch)
%     achieved the minimum object value                                     (when minObj is reached)
%     finish
%     nEpoch=<number of epochs run>
%
%   Errors (Octave shows them after "m_sp_trelvic: ", with no identifier)
%     MATLAB:trelvic: 11 inputs required.      another number of inputs
%                                              (macOS: MATLAB:trelvic: 9 inputs required.)
%     MATLAB:sp_trelvic: input <k> (<name>) <what>.
%                                              a refused input, before anything is printed:
%                                              must be a real full double array. /
%                                              must be a real sparse double matrix. /
%                                              must not be empty. / must be at least 1. /
%                                              must be a whole count: not NaN, not infinite,
%                                              not negative, below 2^64. /
%                                              must be below 2^60. /
%                                              must have at least <n> elements. /
%                                              must be N-by-M, the transpose of input 2 (A). /
%                                              must hold as many stored entries as input 2 (A).
%     MATLAB:error in the initial value.       x0 of another shape (a 0-by-N x0 is not empty)
%     MATLAB:error in computing.               nothing solved: nThread greater than N,
%                                              maxEpoch 0, no memory, or a worker that could
%                                              not be started or joined; printed after nEpoch=0
%   The host raises its own errors, which do not begin with MATLAB:, when it
%   cannot allocate an array the module asks for (in Octave, for example,
%   "m_sp_trelvic: failed to allocate <n> bytes of memory").
%
%   Performance
%     An epoch costs the sum over the rows of A of the squared row length:
%     every coordinate update recomputes each row its column touches. For an
%     A with long (dense) rows, m_trelvic on Q = A'*A, c = A'*b,
%     objConst = b'*b/2 solves the same problem far faster.
%     With several workers the objective can rise from one epoch to the
%     next on strongly coupled problems (nearly parallel rows of A); one
%     worker descends monotonically.
%     Choose nThread up to the number of physical cores. Past them workers
%     share cores, and every epoch waits for its slowest worker. Problems
%     whose x and matrix fit in the cache gain less from more workers than
%     large ones: there every read of an element another worker has just
%     written moves a cache line between cores.
%
%   Example: non-negative sparse regression
%     A = sprandn(2000, 500, 0.02);  truth = full(max(0, sprandn(500, 1, 0.05)));
%     b = A*truth;
%     [x, F] = m_sp_trelvic(4, A, A', b, 0, 0.01, [], zeros(500, 1), [], 50, 1e-6);
%     plot(F)
%
%   See also trelvic_lasso, trelvic_path, m_trelvic, m_dorvel.

%!test
%! % Orthogonal columns: one sweep reaches the minimum, each x_j shrunk and
%! % clipped alone; x_2 stops at its lower bound and x_3 at its upper one.
%! A = sparse (diag ([2, 2, 4]));
%! evalc ("[x, F] = m_sp_trelvic (1, A, A', [6; -3; 2], 0, 2, [], [0; 0; 0], [10; 10; 0.25], 2, 0);");
%! assert (x, [2.5; 0; 0.25]);
%! assert (F, [11; 11]);
%!error <MATLAB:sp_trelvic: input 3 \(At\) must be N-by-M, the transpose of input 2 \(A\)\.>
%! A = speye (3);
%! m_sp_trelvic (1, A, speye (2), [1; 1; 1], 0, 0, [], [], [], 2, 0);
