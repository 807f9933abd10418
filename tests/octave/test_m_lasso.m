## m_lasso called from Octave: the same bits as on the substitute host for
## one-worker paths (every output but the table of times, which comes last),
## with bounds of every kind, a given sequence and the module's own; its
## checks of A and At; the errors as an Octave user sees them.

%!test
%! rand ("state", 6);
%! randn ("state", 6);
%! A = sprandn (30, 12, 0.3) + speye (30, 12);
%! b = randn (30, 1);
%! lower = [-Inf(4, 1); -1; -0.5; 0; 0; 0.2 * ones(4, 1)];
%! upper = [Inf(4, 1); 1; Inf; 0; 2; Inf; 0.5 * ones(3, 1)];
%! bad = A;
%! bad(3, 2) = NaN;
%! calls = [call_of(7, 1, A, [], b, [], 5, 0.01, [], [], [], 1e-9, 100, 0, 1, [], 0, 0, []), ...
%!          call_of(7, 1, A, A', b, [2; 1; 0.5], 1, 1, 0.3, lower, upper, 1e-9, 100, 2, 1, [], 0, 0, []), ...
%!          call_of(7, 1, A, [], b, 0, 1, 1, [], zeros(12, 1), [], 1e-6, 1000, 1, 1, [], 0, 0, []), ...
%!          call_of(7, 1, A, [], b, 0.5, 1, 1, [], [], [], 0, 3, 0, 1, [], 0, 0, []), ...
%!          call_of(2, 1, bad, [], b, 1, 1, 1, [], [], [], 1e-6, 10, 0, 1, [], 0, 0, []), ...
%!          call_of(2, 1, A, A(end:-1:1, :)', b, 1, 1, 1, [], [], [], 1e-6, 10, 0, 1, [], 0, 0, []), ...
%!          call_of(2, 1, A, [], b, [1; 2], 1, 1, [], [], [], 1e-6, 10, 0, 1, [], 0, 0, []), ...
%!          call_of(2, 1, A, [], b, [], 1, 1, [], ones(12, 1), zeros(12, 1), 1e-6, 10, 0, 1, [], 0, 0, []), ...
%!          call_of(2, 1, A, [], b, [], 1, 1, [], [], [])];
%! r = assert_hosts_agree ("m_lasso", calls);
%! assert (r(1).outputs{1}, 0);
%! assert (r(1).outputs{2}, max (abs (A' * b)), 1e-12 * r(1).outputs{2});
%! assert (r(3).outputs{1}, 0);
%! assert (numel (r(4).outputs{7}), 3);
%! assert ([r(5).outputs{1}, r(6).outputs{1}], [1, 2]);
%! assert (isnan (r(5).outputs{2}));
%! assert (r(7).error, "m_lasso: MATLAB:lasso: input 5 (lambda) must be decreasing.");
%! assert (r(8).error, "m_lasso: MATLAB:lasso: input 10 (upperBound) must not be below input 9 (lowerBound).");
%! assert (r(9).error, "m_lasso: MATLAB:lasso: 18 inputs and at most 8 outputs required.");
%! assert (! isempty (strfind (r(2).console, "trelvic_path: lambda 3 of 3 = 0.5: tol after")));

%!test
%! % The elastic net with penalty factors (the first 0, with no upper bound),
%! % pure ridge, and an intercept with standardised columns: the same bits on
%! % both hosts; the refusals of the switches, alpha and penaltyFactor.
%! rand ("state", 7);
%! randn ("state", 7);
%! A = sprandn (30, 12, 0.3) + speye (30, 12);
%! b = randn (30, 1);
%! w = [0; 2; 0.5; ones(9, 1)];
%! upper = [Inf; 0.5 * ones(11, 1)];
%! calls = [call_of(7, 1, A, [], b, [], 4, 0.1, [], [], upper, 1e-9, 200, 0, 0.5, w, 0, 0, []), ...
%!          call_of(7, 1, A, [], b, [], 3, 0.1, [], -ones(12, 1), ones(12, 1), 1e-9, 200, 0, 0, [], 0, 0, []), ...
%!          call_of(7, 1, [A, sparse(ones(30, 1))], [], b, [], 4, 0.1, [], [], [upper; 1], 1e-9, 200, 0, 0.5, [w; 1], 1, 1, []), ...
%!          call_of(2, 1, A, [], b, 1, 1, 1, [], [], [], 1e-6, 10, 0, 1, [], 0.5, 0, []), ...
%!          call_of(2, 1, A, [], b, 1, 1, 1, [], [], [], 1e-6, 10, 0, 1, [], 0, 2, []), ...
%!          call_of(2, 1, A, [], b, 1, 1, 1, [], [], [], 1e-6, 10, 0, 1.5, [], 0, 0, []), ...
%!          call_of(2, 1, A, [], b, 1, 1, 1, [], [], [], 1e-6, 10, 0, NaN, [], 0, 0, []), ...
%!          call_of(2, 1, A, [], b, 1, 1, 1, [], [], [], 1e-6, 10, 0, 1, [-1; ones(11, 1)], 0, 0, []), ...
%!          call_of(2, 1, A, [], b, 1, 1, 1, [], [], [], 1e-6, 10, 0, 1, [Inf; ones(11, 1)], 0, 0, []), ...
%!          call_of(2, 1, A, [], b, 1, 1, 1, [], [], [], 1e-6, 10, 0, 1, ones(11, 1), 0, 0, [])];
%! r = assert_hosts_agree ("m_lasso", calls);
%! assert ([r(1).outputs{1}, r(2).outputs{1}, r(3).outputs{1}], [0, 0, 0]);
%! % The column of ones is constant: held at 0 with an intercept.
%! assert (! any (r(3).outputs{3} == 13));
%! assert (r(4).error, "m_lasso: MATLAB:lasso: input 16 (intercept) must be 0 or 1.");
%! assert (r(5).error, "m_lasso: MATLAB:lasso: input 17 (standardize) must be 0 or 1.");
%! assert (r(6).error, "m_lasso: MATLAB:lasso: input 14 (alpha) must be in [0, 1].");
%! assert (r(7).error, "m_lasso: MATLAB:lasso: input 14 (alpha) must be in [0, 1].");
%! assert (r(8).error, "m_lasso: MATLAB:lasso: input 15 (penaltyFactor) must hold finite values >= 0.");
%! assert (r(9).error, "m_lasso: MATLAB:lasso: input 15 (penaltyFactor) must hold finite values >= 0.");
%! assert (r(10).error, "m_lasso: MATLAB:lasso: input 15 (penaltyFactor) must have at least 12 elements.");

%!test
%! % Row weights (some 0, with an intercept and standardised columns): the
%! % same bits on both hosts; the refusals of the weights.
%! rand ("state", 8);
%! randn ("state", 8);
%! A = sprandn (30, 12, 0.3) + speye (30, 12);
%! b = randn (30, 1);
%! v = mod ((1:30)', 4);
%! calls = [call_of(7, 1, A, [], b, [], 4, 0.1, [], [], [], 1e-9, 200, 0, 1, [], 0, 0, v), ...
%!          call_of(7, 1, A, [], b, [], 4, 0.1, [], zeros(12, 1), [], 1e-9, 200, 0, 0.5, [], 1, 1, v + 0.5), ...
%!          call_of(2, 1, A, [], b, 1, 1, 1, [], [], [], 1e-6, 10, 0, 1, [], 0, 0, [-1; v(2:end)]), ...
%!          call_of(2, 1, A, [], b, 1, 1, 1, [], [], [], 1e-6, 10, 0, 1, [], 0, 0, [NaN; v(2:end)]), ...
%!          call_of(2, 1, A, [], b, 1, 1, 1, [], [], [], 1e-6, 10, 0, 1, [], 0, 0, zeros(30, 1)), ...
%!          call_of(2, 1, A, [], b, 1, 1, 1, [], [], [], 1e-6, 10, 0, 1, [], 0, 0, v(1:29))];
%! r = assert_hosts_agree ("m_lasso", calls);
%! assert ([r(1).outputs{1}, r(2).outputs{1}], [0, 0]);
%! assert (r(3).error, "m_lasso: MATLAB:lasso: input 18 (weights) must hold finite values >= 0.");
%! assert (r(4).error, "m_lasso: MATLAB:lasso: input 18 (weights) must hold finite values >= 0.");
%! assert (r(5).error, "m_lasso: MATLAB:lasso: input 18 (weights) must have a finite sum above 0.");
%! assert (r(6).error, "m_lasso: MATLAB:lasso: input 18 (weights) must have at least 30 elements.");
