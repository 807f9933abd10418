## m_lasso_folds called from Octave: the same bits as on the substitute host;
## each fit, one worker each several at once, the bits of m_lasso on that
## fit's rows (every output but the table's times), for the module's own
## sequence, a given one with every kind of option, and row weights; its
## checks of A and At as m_lasso's; the fits left to run in turn on one
## thread; its refusals.

## m_lasso on fit f's rows (0: all of them), along lambda scaled to their
## share (of the rows, or of the weight), one worker: lambdaMax, the
## non-zeros with the columns numbered from f*L + 1 as m_lasso_folds numbers
## them, the intercepts and the table without its times.
%!function out = fit_by_m_lasso (A, b, foldId, f, lambda, inputs)
%!  kept = true (rows (A), 1);
%!  if (f > 0)
%!    kept = foldId != f;
%!  endif
%!  v = inputs{11};
%!  share = nnz (kept) / rows (A);
%!  if (! isempty (v))
%!    share = sum (v(kept)) / sum (v);
%!    inputs{11} = v(kept);
%!  endif
%!  [~, lambdaMax, i, j, x, c, ~, table] = m_lasso (1, A(kept, :), [], b(kept), lambda * share, 1, 1, inputs{:});
%!  j = j + f * numel (lambda);
%!  out = {lambdaMax, i, j, x, c, table(:, [1:6, 8])};
%!endfunction

%!test
%! rand ("state", 9);
%! randn ("state", 9);
%! A = sprandn (62, 14, 0.3) + speye (62, 14);
%! b = randn (62, 1);
%! v = 0.5 + rand (62, 1);
%! foldId = mod ((0:61)', 5) + 1;
%! foldId(1:3) = 5;
%! lower = [-Inf(4, 1); -1; -0.5; 0; 0; 0.2 * ones(6, 1)];
%! upper = [Inf(4, 1); 1; Inf; 0; 2; Inf; 0.5 * ones(5, 1)];
%! w = [0; 2; 0.5; ones(11, 1)];
%! kinds = {
%!   {[], 6, 0.05, {[], [], [], 1e-10, 200, 0, 1, [], 0, 0, []}}
%!   {[3; 1; 0.5; 0.1], 1, 1, {0.3, lower, upper, 1e-10, 200, 0, 0.5, w, 1, 1, []}}
%!   {[], 5, 0.1, {[], [], upper, 1e-10, 200, 0, 1, [], 1, 0, v}}
%! };
%! bad = A;
%! bad(3, 2) = NaN;
%! calls = [call_of(6, 4, A, [], b, kinds{1}{1:3}, kinds{1}{4}{:}, foldId), ...
%!          call_of(6, 4, A, A', b, kinds{2}{1:3}, kinds{2}{4}{:}, foldId), ...
%!          call_of(6, 4, A, [], b, kinds{3}{1:3}, kinds{3}{4}{:}, foldId), ...
%!          call_of(2, 4, bad, [], b, [], 3, 0.1, [], [], [], 1e-6, 10, 0, 1, [], 0, 0, [], foldId), ...
%!          call_of(2, 4, A, A(end:-1:1, :)', b, [], 3, 0.1, [], [], [], 1e-6, 10, 0, 1, [], 0, 0, [], foldId), ...
%!          call_of(6, 1, A, [], b, [], 3, 0.1, [], [], [], 1e-6, 10, 0, 1, [], 0, 0, [], foldId), ...
%!          call_of(2, 4, A, [], b, [], 3, 0.1, [], [], [], 1e-6, 10, 2, 1, [], 0, 0, [], foldId), ...
%!          call_of(2, 4, A, [], b, [], 3, 0.1, [], [], [], 1e-6, 10, 0, 1, [], 0, 0, [], foldId(1:61)), ...
%!          call_of(2, 4, A, [], b, [], 3, 0.1, [], [], [], 1e-6, 10, 0, 1, [], 0, 0, [], [0; foldId(2:end)]), ...
%!          call_of(2, 4, A, [], b, [], 3, 0.1, [], [], [], 1e-6, 10, 0, 1, [], 0, 0, [], [63; foldId(2:end)]), ...
%!          call_of(2, 4, A, [], b, [], 3, 0.1, [], [], [], 1e-6, 10, 0, 1, [], 0, 0, [])];
%! r = assert_hosts_agree ("m_lasso_folds", calls);
%! for k = 1:numel (kinds)
%!   ## Once more with the table of times, last, which differs from host to host.
%!   out = cell (1, 7);
%!   [out{:}] = m_lasso_folds (calls(k).inputs{:});
%!   assert (isequal (out(1:6), r(k).outputs));
%!   assert (out{1}, 0);
%!   [lambda, count, ratio, inputs] = kinds{k}{:};
%!   L = rows (out{7}) / 6;
%!   assert (L, max (numel (lambda), count));
%!   if (isempty (lambda))
%!     ## The module's own sequence is m_lasso's on all rows.
%!     [~, lambdaMax, ~, ~, ~, ~, ~, table] = m_lasso (1, A, [], b, [], count, ratio, inputs{:});
%!     assert (isequal (out{2}, lambdaMax) && isequal (out{7}(1:L, 1), table(:, 1)));
%!     lambda = table(:, 1);
%!   endif
%!   X = sparse (out{3}, out{4}, out{5}, 14, 6 * L);
%!   for f = 0:5
%!     want = fit_by_m_lasso (A, b, foldId, f, lambda, inputs);
%!     columns = f * L + (1:L);
%!     assert (isequal (X(:, columns), sparse (want{2}, want{3} - f * L, want{4}, 14, L)), "kind %d, fit %d", k, f);
%!     assert (isequal (out{6}(columns), want{5}) && isequal (out{7}(columns, [1:6, 8]), want{6}));
%!     if (f == 0)
%!       assert (out{2}, want{1});
%!     endif
%!   endfor
%!   assert (all (out{7}(:, 8) == 1));
%! endfor
%! assert ([r(4).outputs{1}, r(5).outputs{1}], [1, 2]);
%! assert (isnan (r(4).outputs{2}));
%! assert (r(6).outputs{1}, 4);
%! assert (isnan (r(6).outputs{2}) && all (cellfun ("isempty", r(6).outputs(3:end))));
%! assert (r(7).error, "m_lasso_folds: MATLAB:lasso_folds: input 13 (display) must be 0: fits side by side print nothing.");
%! assert (r(8).error, "m_lasso_folds: MATLAB:lasso_folds: input 19 (foldId) must have at least 62 elements.");
%! assert (r(9).error, ["m_lasso_folds: MATLAB:lasso_folds: input 19 (foldId) must hold M whole numbers from 1 " ...
%!                      "to M, the fold of each row."]);
%! assert (r(10).error, r(9).error);
%! assert (r(11).error, "m_lasso_folds: MATLAB:lasso_folds: 19 inputs and at most 7 outputs required.");
