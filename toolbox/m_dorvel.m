%M_DORVEL  Sparse linear system by asynchronous parallel randomised Kaczmarz iterations.
%
%   [x, residualHistory] = m_dorvel(nThread, At, b, x0, stepsize, maxEpoch, minResidual)
%
%   drives the squared residual norm(A*x - b)^2 of the M equations A*x = b
%   down, for a sparse M-by-N matrix A given transposed: column i of At holds
%   equation i. Each step projects x towards the hyperplane of one equation,
%   relaxed by stepsize. nThread workers update x without locks and meet at a
%   barrier three times per epoch; then the squared residual is measured,
%   printed and compared with minResidual. With one worker the result is fixed by the module's random
%   state, which continues from call to call; "clear m_dorvel" restarts it.
%
%   m_dorvel is for consistent systems. On an inconsistent one (noisy data,
%   more equations than unknowns) the iterates do not settle at the
%   least-squares solution: the squared residual swings from epoch to epoch
%   well above the least-squares value, and a minResidual below that value is
%   never reached. dorvel_solve stops such a solve when the residual stalls,
%   or by the discrepancy principle at a known noise level.
%
%   Inputs (real double; scalars are read as their first element)
%     nThread      number of workers, 1 to M; a fraction is truncated.
%     At           sparse N-by-M, the transpose of the system matrix: At = A'.
%     b            M values.
%     x0           starting point: [] (zeros), a scalar (every entry), or N
%                  values as a row or a column; any other shape means zeros.
%     stepsize     relaxation factor, for example 1.
%     maxEpoch     epoch limit, a whole number below 2^60; a fraction is truncated.
%     minResidual  stop after the first epoch whose squared residual is not above it.
%
%   Outputs (both must be asked for)
%     x                N-by-1 solution.
%     residualHistory  nEpoch-by-1, norm(A*x - b)^2 after each epoch run.
%
%   Stopping a solve
%     Ctrl-C stops a solve at the end of the current epoch: no output is
%     assigned and the workspace is as it was before the call. SIGTERM, or
%     SIGHUP when the terminal is closed, ends Octave at the same point,
%     saving the workspace to octave-workspace as Octave does. MATLAB does
%     not check yet: there a solve runs to its end.
%
%   Console output
%     nThread=<nThread>, M=<M>, N=<N>, stepsize=<stepsize>, maxEpoch=<maxEpoch>, minResidual=<minResidual>
%     in dorvel() ...
%     <nThread> threads are solving the problem ...
%     begin epoch(<e>/<maxEpoch>)......compute residual......done: residual (||Ax-b||^2) = <r>
%     achieved the minimum residual value      (when minResidual is reached)
%     finish
%
%   Errors (Octave shows them after "m_dorvel: ", with no identifier)
%     MATLAB:dorvel: 7 inputs required.        another number of inputs
%     MATLAB:dorvel: 2 outputs required.       another number of outputs
%     MATLAB:dorvel: input <k> (<name>) <what>.
%                                              a refused input, before anything is printed:
%                                              must be a real full double array. /
%                                              must be a real sparse double matrix. /
%                                              must not be empty. / must be at least 1. /
%                                              must be a whole count: not NaN, not infinite,
%                                              not negative, below 2^64. /
%                                              must be below 2^60. /
%                                              must have at least <n> elements.
%     MATLAB:error in computing.               nothing solved: nThread greater than M,
%                                              maxEpoch 0, no memory, or a worker that could
%                                              not be started or joined
%   The host raises its own errors, which do not begin with MATLAB:, when it
%   cannot allocate an array the module asks for (in Octave, for example,
%   "m_dorvel: failed to allocate <n> bytes of memory").
%
%   Performance
%     An epoch costs about three passes over the stored coefficients.
%     With several workers the squared residual can rise from one epoch to
%     the next on strongly coupled problems (nearly parallel equations);
%     with one worker and a stepsize between 0 and 2, no step moves x
%     further from the solutions of a consistent system.
%     Choose nThread up to the number of physical cores. Past them workers
%     share cores, and every epoch waits for its slowest worker. Problems
%     whose x and matrix fit in the cache gain less from more workers than
%     large ones: there every read of an element another worker has just
%     written moves a cache line between cores.
%
%   Example: an overdetermined consistent system
%     A = sprandn(4000, 1000, 0.01) + speye(4000, 1000);  truth = randn(1000, 1);
%     b = A*truth;
%     [x, r] = m_dorvel(4, A', b, [], 1, 100, 1e-10);
%     norm(x - truth)
%
%   See also dorvel_solve, m_sp_trelvic, m_trelvic.

%!test
%! % Orthogonal equations: each projection solves its own exactly, in any
%! % order, so the first epoch reaches the solution and stops at residual 0.
%! At = sparse ([1, 3, 2], [1, 2, 3], [2, 4, 2]);
%! evalc ("[x, r] = m_dorvel (1, At, [6; -2; 1], [], 1, 5, 0);");
%! assert (x, [3; 0.5; -0.5]);
%! assert (r, 0);
%!error <MATLAB:dorvel: input 1 \(nThread\) must be at least 1\.>
%! [x, r] = m_dorvel (0, speye (2), [1; 1], [], 1, 5, 0);
