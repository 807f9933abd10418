## m_qp called from Octave: the same bits and console text as on the
## substitute host, with bounds of every kind and 1, 2 and 4 workers; the
## refusals of Q as an Octave user sees them.

%!test
%! randn ("state", 7);
%! G = randn (30, 12);
%! Q = G' * G / 30 + 0.05 * eye (12);
%! c = randn (12, 1);
%! lower = [-Inf(4, 1); -1; -0.5; 0; 0; 0.2 * ones(4, 1)];
%! upper = [Inf(4, 1); 1; Inf; 0; 2; Inf; 0.5 * ones(3, 1)];
%! bad = Q;
%! bad(2, 5) = bad(2, 5) + eps;
%! calls = [call_of(5, 1, Q, c, [], 0, [], [], 0, 1e-10, 100, 0), ...
%!          call_of(5, 2, Q, c, 0.3 * ones(1, 12), 0.4, lower, upper, 1.5, 1e-10, 100, 1), ...
%!          call_of(3, 4, Q, c, 0.3, 0.4, lower, upper, 0, 0, 3, 1), ...
%!          call_of(1, 4, Q, c, [], 0, [], [], 0, 1e-8, 0, 0), ...
%!          call_of(2, 2, bad, c, [], 0, [], [], 0, 1e-8, 10, 0), ...
%!          call_of(2, 2, Q - diag (diag (Q)), c, [], 0, [], [], 0, 1e-8, 10, 0), ...
%!          call_of(2, 2, [1, NaN; NaN, 1], [1; 1], [], 0, [], [], 0, 1e-8, 10, 0), ...
%!          call_of(5, 1, [1, 2; 2, 1], [1; 1], [], 0, [], [], 0, 1e-8, 100, 0), ...
%!          call_of(2, 1, Q, c, ones (2, 2), 0, [], [], 0, 1e-8, 10, 0), ...
%!          call_of(2, 1, Q, c, [], 0, [], [], 0, 1e-8, 10)];
%! r = assert_hosts_agree ("m_qp", calls);
%! assert ([r(1).outputs{4}, r(2).outputs{4}], [0, 0]);
%! assert (r(1).outputs{3} <= 1e-10 && r(2).outputs{3} <= 1e-10);
%! lines = regexp (r(3).console, 'trelvic_qp: epoch \d+  objective \S+  residual \S+  \S+ s\n');
%! assert (numel (lines), numel (r(3).outputs{2}) - 1);
%! assert (numel (lines) >= 1 && numel (lines) <= 3);
%! assert (size (r(4).outputs{1}), [12, 1]);
%! assert (r(5).error, ["m_qp: MATLAB:qp: input 2 (Q) must be symmetric (for a Q symmetric up to ", ...
%!                      "rounding, pass (Q + Q')/2)."]);
%! assert (r(6).error, sprintf ("m_qp: MATLAB:qp: input 2 (Q) must have a positive diagonal (Q(1,1) = 0)."));
%! assert (r(7).error, "m_qp: MATLAB:qp: input 2 (Q) must be finite (no NaN or Inf).");
%! assert (r(8).outputs{4} == 3 && r(8).outputs{5} < 0);
%! assert (r(9).error, "m_qp: MATLAB:qp: input 4 (x0) must be empty, a scalar, or p values as a row or a column.");
%! assert (r(10).error, "m_qp: MATLAB:qp: 11 inputs and at most 5 outputs required.");

## The same x with 1 and 3 workers, bit for bit, and the optimum qp finds.
%!test
%! randn ("state", 8);
%! G = randn (80, 60);
%! Q = G' * G / 80 + 0.01 * eye (60);
%! c = randn (60, 1);
%! [x1, f1] = m_qp (1, Q, c, [], 0, -ones (60, 1), ones (60, 1), 0, 1e-12, 1000, 0);
%! [x3, f3] = m_qp (3, Q, c, [], 0, -ones (60, 1), ones (60, 1), 0, 1e-12, 1000, 0);
%! assert (typecast ([x1; f1], "uint64"), typecast ([x3; f3], "uint64"));
%! best = qp (zeros (60, 1), Q, -c, [], [], -ones (60, 1), ones (60, 1));
%! assert (x1, best, 1e-8);
