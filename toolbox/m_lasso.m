%M_LASSO  The engine of trelvic_lasso and trelvic_path: a bounded L1 least-squares path in one call.
%
%   [check, lambdaMax, rows, cols, values, intercept, objective, perLambda] = m_lasso(nThread, A, ...
%       At, b, lambda, numLambda, lambdaMinRatio, x0, lowerBound, upperBound, tol, maxEpochs, ...
%       display, alpha, penaltyFactor, intercept, standardize, weights)
%
%   solves
%       min 0.5*sum(v.*(A*x + c - b).^2) + lambda*sum(w.*(alpha*abs(x) + (1 - alpha)/2*x.^2))
%       subject to  lowerBound <= x <= upperBound
%   for a sparse M-by-N A at each value of lambda (decreasing, >= 0), or,
%   when lambda is empty, at numLambda values (1 to 1e6) log-spaced from lambda_max
%   down to lambdaMinRatio*lambda_max, each solve stopped when the relative
%   duality gap is at most tol or after maxEpochs epochs; with lambda = 0
%   and a side without a bound, also on the first-order measure of
%   trelvic_lasso. x0 ([], a scalar or N values, projected into the bounds)
%   starts the first lambda below lambda_max; a lambda at or above it
%   starts at the box point nearest 0; every later one from the solution
%   before. Bounds are [] (none) or hold one value per coordinate, -Inf and
%   Inf allowed. alpha in [0, 1] mixes the L1 and L2 terms (1 the Lasso);
%   penaltyFactor is [] (w all 1) or the N factors w, finite and >= 0 (0
%   leaves a coordinate unpenalised; with one side without a bound such a
%   coordinate brings the first-order stop at every lambda; with neither
%   bound, up to 64 of them are certified on a dual point orthogonal to
%   their columns). intercept is 0
%   (c = 0) or 1: c is then fitted, unpenalised, as mean(b - A*x), with A
%   kept sparse (the centring is implicit) and the certificate that of the
%   centred problem. standardize is 0 or 1: w_j is then taken times s_j in
%   the L1 term and times s_j^2 in the L2 term, s_j = std(A(:, j), 1) (the
%   penalty of the problem in the columns A(:, j)/s_j, with x and the
%   bounds on A's scale); with either, a constant column is held at the box
%   point nearest 0. weights is [] (v all 1) or the M row weights v, finite,
%   >= 0 and not all 0: the loss is then the weighted one, solved without
%   forming a weighted copy of A, the means and deviations of intercept and
%   standardize are the weighted ones (divided by sum(v)), and the
%   certificate is that of the weighted problem.
%
%   nThread workers are started once for the call; with 1 a call is fixed
%   by its inputs, to the bit. A tol below 0 runs maxEpochs epochs at every
%   lambda. At is [] or A's transpose, which is then
%   checked (it is never needed to solve). display: 0 quiet, 1 the progress
%   lines of trelvic_lasso, 2 those of trelvic_path.
%
%   check is 0, or 1 when a stored value of A (or At) is not finite, 2 when
%   At is not A's transpose, 3 when the squared norm of a column of A
%   overflows: then nothing was solved, lambdaMax is NaN (with 3, the number
%   of the first such column) and every other output is empty. perLambda is K-by-8, one row per lambda: lambda, primal,
%   dual, relgap, epochs, stop (1 tol, 2 maxepochs, 3 nan, 4 firstorder,
%   5 stalled), seconds, workers (those the solve ended with). rows, cols
%   and values are the non-zeros of the N-by-K solution, 1-based; objective
%   holds P after every epoch, the lambdas in turn; intercept holds c at
%   each lambda (0 without one).
%
%   A user calls trelvic_lasso or trelvic_path, which check every input
%   first and name the stops.
%
%   See also trelvic_lasso, trelvic_path.

%!test
%! % Orthogonal columns separate the problem: x_j = clamp(soft(a_j'*b/|a_j|^2, lambda/|a_j|^2), l_j, u_j).
%! A = sparse ([1, 2, 3], [1, 1, 2], [1, 1, 2], 4, 2);
%! [check, lambdaMax, rows, cols, values] = m_lasso (1, A, [], [3; 1; 4; 7], 1, 1, 1, [], [], [1.5; Inf], 1e-12, 100, 0, 1, [], 0, 0, []);
%! assert ([check, lambdaMax], [0, 8]);
%! assert (full (sparse (rows, cols, values, 2, 1)), [1.5; 1.75], 1e-12);
%!error <MATLAB:lasso: input 5 \(lambda\) must be decreasing.>
%! m_lasso (1, speye (2), [], [1; 1], [1; 2], 1, 1, [], [], [], 1e-6, 10, 0, 1, [], 0, 0, []);
