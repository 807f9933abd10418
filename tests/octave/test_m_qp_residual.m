## m_qp_residual called from Octave: the same bits as on the substitute host,
## with 1 and 3 threads and with bounds of every kind; the errors as an
## Octave user sees them, a wrong count with the module's usage line.

%!test
%! rand ("state", 4);
%! randn ("state", 4);
%! A = sprandn (30, 12, 0.3) + speye (30, 12);
%! x = 0.1 * randn (12, 1);
%! lower = [-Inf(4, 1); -1; -0.5; 0; 0; 0.2 * ones(4, 1)];
%! upper = [Inf(4, 1); 1; Inf; 0; 2; Inf; 0.5 * ones(3, 1)];
%! x = min (max (x, lower), upper);
%! Q = full (A' * A) + eye (12);
%! c = A' * randn (30, 1);
%! calls = [call_of(3, 1, Q, c, x, 0.5, [], []), ...
%!          call_of(3, 3, Q, c, x, 0, lower, upper), ...
%!          call_of(1, 2, Q, c, x, 0.5, lower, []), ...
%!          call_of(1, 0, Q, c, x, 0, [], []), ...
%!          call_of(1, 1, Q(:, 1:11), c, x, 0, [], []), ...
%!          call_of(4, 1, Q, c, x, 0.5, [], []), ...
%!          call_of(1, 1, A, randn (30, 1), x, 0.5, [], [], 1), ...
%!          call_of(1, 1, A, randn (30, 1), x, 0.5, [])];
%! r = assert_hosts_agree ("m_qp_residual", calls);
%! assert ([r.raised], logical ([0 0 0 1 1 1 1 1]));
%! assert (r(4).error, "m_qp_residual: MATLAB:qp_residual: input 1 (nThread) must be at least 1.");
%! assert (r(5).error, "m_qp_residual: MATLAB:qp_residual: input 2 (Q) must be square.");
%! usage = ["m_qp_residual: MATLAB:qp_residual: 7 inputs and at most 3 outputs required: [residual, objective, g] = ", ...
%!          "m_qp_residual(nThread, Q, c, x, lambda, lowerBound, upperBound)."];
%! assert ({r(6:8).error}, {usage, usage, usage});
