%M_LASSO_FOLDS  The fits of trelvic_cv side by side: m_lasso's path on all rows and on each fold's other rows.
%
%   [status, lambdaMax, rows, cols, values, intercept, perLambda] = m_lasso_folds(nThread, A, ...
%       At, b, lambda, numLambda, lambdaMinRatio, x0, lowerBound, upperBound, tol, maxEpochs, ...
%       display, alpha, penaltyFactor, intercept, standardize, weights, foldId)
%
%   takes the inputs of m_lasso (display must be 0: these fits print
%   nothing) and foldId, the fold of each of the M rows of A (whole numbers
%   from 1 to K, K the largest). It solves m_lasso's path on all rows, along
%   the sequence m_lasso would (lambda, or numLambda values from lambda_max
%   down), and for each fold k the path on the rows outside it along that
%   sequence times (M - w_k)/M, w_k the rows of fold k (with weights, each
%   fold's rows keep their weights and the factor is the share of the
%   weight they keep): K + 1 fits.
%
%   Fits whose work is small run several at once, each on a thread of its
%   own with a few workers (one, for most), on at most nThread threads in
%   all; each gives what m_lasso gives on its rows with that worker count,
%   the same bits with one worker. Fits too large to share the threads are
%   not run: status 4 says so, and each is then best run on all the threads
%   in turn, with m_lasso.
%
%   status is 0, or m_lasso's check (1 a value of A or At not finite, 2 At
%   not A's transpose, 3 a column's squared norm overflows; lambdaMax NaN,
%   or with 3 the column's number), or 4 as above or when a fold's rows
%   alone make a column's squared norm overflow or hold no weight (lambdaMax
%   NaN); but for 0, nothing was solved and the outputs after lambdaMax are
%   empty. lambdaMax is that of the fit on all rows. With L the length of
%   the sequence, rows, cols and values are the non-zeros of the
%   N-by-L*(K+1) solutions, 1-based, column k of fit f (0 on all rows, k
%   without fold k) at column f*L + k; intercept holds c at each of those
%   columns, and perLambda is m_lasso's L*(K+1)-by-8 table for them.
%
%   A user calls trelvic_cv, which checks every input first.
%
%   See also trelvic_cv, m_lasso.

%!test
%! % Two folds of two rows of one column: fold 1 held out leaves b = 1, 1 at
%! % lambda/2, fold 2 held out leaves b = 0, 0; on all rows x = soft(2, lambda)/4.
%! [status, lambdaMax, rows, cols, values, intercept, perLambda] = m_lasso_folds (3, sparse (ones (4, 1)), ...
%!     [], [0; 0; 1; 1], [2; 1], 1, 1, [], [], [], 1e-12, 100, 0, 1, [], 0, 0, [], [1; 1; 2; 2]);
%! assert ([status, lambdaMax], [0, 2]);
%! assert (full (sparse (rows, cols, values, 1, 6)), [0, 0.25, 0.5, 0.75, 0, 0], 1e-12);
%! assert (perLambda(:, 1), [2; 1; 1; 0.5; 1; 0.5]);
%!error <MATLAB:lasso_folds: input 19 \(foldId\) must hold M whole numbers from 1 to M, the fold of each row.>
%! m_lasso_folds (2, speye (2), [], [1; 1], [], 1, 1, [], [], [], 1e-6, 10, 0, 1, [], 0, 0, [], [1; 0.5]);
