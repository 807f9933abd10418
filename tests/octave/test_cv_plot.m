## trelvic_cv and trelvic_plot: the folds' errors against the fits known in
## closed form, their mean, standard error and the two chosen lambdas as
## defined; the folds dealt without FoldId; the fit on all rows; options
## passed to the path; refusals; the plots drawn without a display.

## Two columns on disjoint rows (column 1 on rows 1-5, column 2 on rows 6-9),
## so each fold's fit is x_j = soft(c_j, s*lambda)/n_j from the sums c_j and
## n_j over the rows outside the fold, s their share of the rows. Three folds of 4, 3 and 2 rows, so that
## the weights count; each fold leaves both columns rows to fit.
%!shared A, b, foldId, lambda
%! A = sparse ([1:5, 6:9], [1, 1, 1, 1, 1, 2, 2, 2, 2], [0.66, 1.19, 1.13, 0.98, 0.72, 1.29, 1.31, 1.01, 1.01]);
%! b = [1.29; 2.46; 2.26; 1.73; 2.31; -2.52; -2.80; -3.59; -1.42];
%! foldId = [1; 2; 3; 1; 2; 3; 1; 2; 1];
%! lambda = [12; 6.2; 3.2; 1.66; 0.86; 0.45; 0.23; 0.12];

%!function mse = closed_form_fold_mse (A, b, foldId, lambda)
%!  mse = zeros (numel (lambda), max (foldId));
%!  for k = 1:max (foldId)
%!    held = foldId == k;
%!    c = full (A(! held, :)' * b(! held));
%!    n = full (sum (A(! held, :) .^ 2, 1))';
%!    share = nnz (! held) / numel (b);
%!    for j = 1:numel (lambda)
%!      x = sign (c) .* max (abs (c) - share * lambda(j), 0) ./ n;
%!      mse(j, k) = mean ((b(held) - A(held, :) * x) .^ 2);
%!    endfor
%!  endfor
%!endfunction

## The weighted mean and standard error, summed fold by fold.
%!function [mse, se] = weighted_by_fold (foldMse, foldId)
%!  K = max (foldId);
%!  w = accumarray (foldId, 1);
%!  mse = se = zeros (rows (foldMse), 1);
%!  for j = 1:rows (foldMse)
%!    [total, weight, spread] = deal (0);
%!    for k = 1:K
%!      total += foldMse(j, k) * w(k);
%!      weight += w(k);
%!    endfor
%!    mse(j) = total / weight;
%!    for k = 1:K
%!      spread += (foldMse(j, k) - mse(j)) ^ 2 * w(k);
%!    endfor
%!    se(j) = sqrt (spread / weight / (K - 1));
%!  endfor
%!endfunction

## The folds' errors are those of the closed-form fits; mse and mseSE follow
## from them exactly as defined, and from the closed form to rounding;
## lambdaMin is the least mse, lambda1se the largest lambda within one
## standard error of it, here strictly between the ends and each other.
%!test
%! [x, info] = trelvic_cv (A, b, "FoldId", foldId, "Lambda", lambda, "Tol", 1e-13, "Threads", 1, "Display", "off");
%! expected = closed_form_fold_mse (A, b, foldId, lambda);
%! assert (info.foldMse, expected, 1e-12 * max (expected(:)));
%! [mse, se] = weighted_by_fold (info.foldMse, foldId);
%! assert (isequal (info.mse, mse) && isequal (info.mseSE, se));
%! [mse, se] = weighted_by_fold (expected, foldId);
%! assert (info.mse, mse, 1e-12 * max (mse));
%! assert (info.mseSE, se, 1e-12 * max (se));
%! [least, at] = min (mse);
%! within = find (mse <= least + se(at));
%! assert ([info.indexMin, info.index1se], [at, within(1)]);
%! assert (1 < info.index1se && info.index1se < info.indexMin && info.indexMin < numel (lambda));
%! assert ([info.lambdaMin, info.lambda1se], lambda([at, within(1)])');
%! assert (info.lambda, lambda);
%! assert (info.foldId, foldId);
%! assert (size (info.foldRelgap), [8, 3]);
%! assert (all (info.foldConverged(:)) && all (info.foldRelgap(:) <= 1e-13));
%! assert (islogical (info.foldConverged));
%! assert (info.reason, repmat ({"tol"}, 8, 3));
%! assert (isequal (info.converged, info.foldConverged) && info.allConverged);
%! ## x is the fit on all rows at lambda1se.
%! c = full (A' * b);
%! n = full (sum (A .^ 2, 1))';
%! assert (x, sign (c) .* max (abs (c) - info.lambda1se, 0) ./ n, 1e-12);
%! assert (x, full (info.X(:, info.index1se)));
%! ## Signs that alternate row by row: every fit does worse on its held-out
%! ## rows than x = 0, which every lambda above lambda_max gives, exactly.
%! ## Of the equal least errors, the largest lambda's is chosen.
%! alternating = 0.5 * (-1) .^ (0:8)';
%! [~, noise] = trelvic_cv (A, alternating, "FoldId", foldId, "Lambda", [10; 8; 0.05; 0.01], "Display", "off");
%! assert (noise.mse(1:2), [0.25; 0.25]);
%! assert (all (noise.mse(3:4) > 0.25));
%! assert ([noise.indexMin, noise.index1se], [1, 1]);

## Without FoldId: the rows in the order of the minimal standard generator's
## draws from seed 1 (stepped here one draw at a time), dealt to the folds in
## turn; the same folds every call, the user's random state untouched.
%!test
%! M = 103;
%! draws = zeros (M, 1);
%! state = 1;
%! for i = 1:M
%!   state = mod (16807 * state, 2147483647);
%!   draws(i) = state;
%! endfor
%! [~, order] = sort (draws);
%! rand ("state", 5);
%! randn ("state", 5);
%! A2 = sprandn (M, 12, 0.3) + speye (M, 12);
%! b2 = A2 * randn (12, 1) + 0.1 * randn (M, 1);
%! before = {rand("state"), randn("state")};
%! for K = [2, 7, 10]
%!   expected = zeros (M, 1);
%!   expected(order) = mod (0:M - 1, K) + 1;
%!   if (K == 10)
%!     [~, info] = trelvic_cv (A2, b2, "NumLambda", 4, "Display", "off");
%!   else
%!     [~, info] = trelvic_cv (A2, b2, "KFold", K, "NumLambda", 4, "Display", "off");
%!   endif
%!   assert (info.foldId, expected);
%!   assert (columns (info.foldMse), K);
%! endfor
%! assert ({rand("state"), randn("state")}, before);

## The fit on all rows is trelvic_path's with the same options (an options
## struct, names in any case, passed through): to the bit with one worker.
## The folds take the sequence of the fit on all rows scaled to their share
## of the rows, whatever 'Lambda' or 'At' said, and every path option (here
## 'Lower' 0, which changes these fits).
%!test
%! rand ("state", 8);
%! randn ("state", 8);
%! A2 = sprandn (60, 15, 0.3) + speye (60, 15);
%! b2 = A2 * [ones(5, 1); -ones(10, 1)] + 0.1 * randn (60, 1);
%! clear m_sp_trelvic;
%! [x, info] = trelvic_cv (A2, b2, struct ("kfold", 4, "LOWER", 0, "NumLambda", 6, "threads", 1, "Display", "off"));
%! clear m_sp_trelvic;
%! [X, pathInfo] = trelvic_path (A2, b2, "Lower", 0, "NumLambda", 6, "Threads", 1, "Display", "off");
%! assert (isequal (info.X, X) && isequal (rmfield (info.path, "time"), rmfield (pathInfo, "time")));
%! assert (isequal (x, full (X(:, info.index1se))));
%! [~, given] = trelvic_cv (A2, b2, "KFold", 4, "Lower", 0, "Lambda", pathInfo.lambda(1:3), "At", A2', ...
%!                          "Tol", 1e-12, "Display", "off");
%! assert (given.lambda, pathInfo.lambda(1:3));
%! folds = max (given.foldId);
%! for k = 1:folds
%!   held = given.foldId == k;
%!   Xk = trelvic_path (A2(! held, :), b2(! held), "Lower", 0, "Lambda", pathInfo.lambda(1:3) * nnz (! held) / 60, ...
%!                      "Tol", 1e-12, "Display", "off");
%!   for j = 1:3
%!     assert (given.foldMse(j, k), mean ((b2(held) - A2(held, :) * Xk(:, j)) .^ 2), 1e-8 * given.foldMse(j, k));
%!   endfor
%! endfor

## Each fold's errors are, to the bit with one worker, those of its own fit
## by trelvic_path on the rows of A outside it, measured one lambda at a
## time: whether 'At' is given or formed, for a fold of a single row, and
## for a fold of so many rows (over 2^20) that its predictions are made a
## block of three lambdas at a time.
%!function expected = fold_mse_one_by_one (A, b, foldId, lambda, varargin)
%!  expected = zeros (numel (lambda), max (foldId));
%!  for k = 1:max (foldId)
%!    held = foldId == k;
%!    share = nnz (! held) / rows (A);
%!    Xk = trelvic_path (A(! held, :), b(! held), varargin{:}, "Lambda", lambda * share, "Threads", 1, ...
%!                       "Display", "off");
%!    for j = 1:numel (lambda)
%!      expected(j, k) = mean ((b(held) - A(held, :) * full (Xk(:, j))) .^ 2);
%!    endfor
%!  endfor
%!endfunction

%!test
%! rand ("state", 11);
%! randn ("state", 11);
%! small = sprandn (40, 8, 0.4) + speye (40, 8);
%! smallB = small * randn (8, 1) + 0.2 * randn (40, 1);
%! oneRowFold = [ones(13, 1); 2 * ones(13, 1); 3; 4 * ones(13, 1)];
%! M = 2 ^ 21 + 5;
%! large = sparse ([randn(M, 1), randn(M, 1)]);
%! largeB = large * [1; -0.5] + randn (M, 1);
%! halves = 1 + ((1:M)' > M / 2);
%! dealt = mod ((0:39)', 5) + 1;
%! smallT = small';
%! cases = {
%!   small, smallB, oneRowFold, {}, {}
%!   small, smallB, oneRowFold, {"At", smallT}, {}
%!   small, smallB, dealt, {"Lower", 0}, {"Lower", 0}
%!   large, largeB, halves, {}, {}
%! };
%! for c = 1:rows (cases)
%!   [A2, b2, folds, cvArgs, pathArgs] = cases{c, :};
%!   [~, info] = trelvic_cv (A2, b2, "FoldId", folds, "NumLambda", 5, "Threads", 1, "Display", "off", cvArgs{:});
%!   expected = fold_mse_one_by_one (A2, b2, folds, info.lambda, pathArgs{:});
%!   assert (isequal (info.foldMse, expected), "case %d", c);
%! endfor

## Fits side by side, one worker each on four threads, give the bits of the
## fits in turn on one thread: every output but the times, with dealt folds
## and the path's own sequence, with FoldId, bounds, an intercept and
## standardised columns, and with weights. m_lasso_folds takes these fits
## side by side on four threads, and leaves them to run in turn on one.
%!test
%! rand ("state", 12);
%! randn ("state", 12);
%! A2 = sprandn (300, 40, 0.1) + speye (300, 40);
%! b2 = A2 * [ones(6, 1); zeros(34, 1)] + 0.3 * randn (300, 1);
%! v = 0.5 + rand (300, 1);
%! folds = 1 + mod ((0:299)', 7);
%! cases = {
%!   {"KFold", 5, "NumLambda", 12}
%!   {"FoldId", folds, "Lower", -0.5, "Upper", 2, "Intercept", true, "Standardize", true, "NumLambda", 9}
%!   {"Weights", v, "Alpha", 0.5, "Intercept", true, "NumLambda", 10}
%! };
%! for c = 1:rows (cases)
%!   [x1, inTurn] = trelvic_cv (A2, b2, cases{c}{:}, "Threads", 1, "Display", "off");
%!   [x4, beside] = trelvic_cv (A2, b2, cases{c}{:}, "Threads", 4, "Display", "off");
%!   assert (isequal (x1, x4), "case %d", c);
%!   assert (isequal (rmfield (inTurn, {"time", "path"}), rmfield (beside, {"time", "path"})), "case %d", c);
%!   assert (isequal (rmfield (inTurn.path, "time"), rmfield (beside.path, "time")), "case %d", c);
%! endfor
%! inputs = {A2, [], b2, [], 12, 1e-4, [], [], [], 1e-6, 1000, 0, 1, [], 0, 0, [], inTurn.foldId};
%! assert ([m_lasso_folds(4, inputs{:}), m_lasso_folds(1, inputs{:})], [0, 4]);

## The lines: one at the end, one per fit with 'iter', none with 'off'.
%!test
%! text = evalc ("trelvic_cv (A, b, 'FoldId', foldId, 'Lambda', lambda);");
%! assert (regexp (text, ['^trelvic_cv: 3 folds, 8 lambdas: lambdaMin \S+ \(mse \S+\), lambda1se \S+ \(mse \S+\), ' ...
%!                        '32 of 32 fits converged, \S+ s\n$']));
%! lines = strsplit (strtrim (evalc ("trelvic_cv (A, b, 'FoldId', foldId, 'Lambda', lambda, 'Display', 'iter');")), "\n");
%! assert (numel (lines), 5);
%! assert (regexp (lines{1}, '^trelvic_cv: all 9 rows: 8 of 8 converged, \d+ epochs, \S+ s$'));
%! assert (regexp (lines{3}, '^trelvic_cv: fold 2 of 3, 3 rows held out: 8 of 8 converged, \d+ epochs, least mse \S+ at lambda \S+, \S+ s$'));
%! assert (isempty (evalc ("trelvic_cv (A, b, 'FoldId', foldId, 'Lambda', lambda, 'Display', 'off');")));

## Why each fit stopped, fold by fold and lambda by lambda: at lambda 0 with
## x >= 0 on more columns off 0 than a dense factor of theirs reaches, each
## stops on the first-order measure, which is no certificate: not converged,
## and the lines say how many such fits there were.
%!test
%! rand ("state", 3);
%! randn ("state", 3);
%! A2 = [speye(2100); 0.1 * sprandn(200, 2100, 0.002)];
%! b2 = ones (2300, 1);
%! args = {A2, b2, "Lower", 0, "Lambda", [1; 0], "KFold", 4, "Threads", 1};
%! text = evalc ("[~, info] = trelvic_cv (args{:}, 'Display', 'iter');");
%! assert (size (info.reason), [2, 4]);
%! assert (iscellstr (info.reason) && all (ismember (info.reason(:), {"tol", "firstorder"})));
%! firstOrder = strcmp (info.reason, "firstorder");
%! assert (any (firstOrder(:)));
%! assert (info.converged, strcmp (info.reason, "tol"));
%! assert (isequal (info.foldConverged, info.converged) && ! info.allConverged);
%! assert (info.path.converged, strcmp (info.path.reason, "tol"));
%! lines = strsplit (strtrim (text), "\n");
%! count = nnz (firstOrder) + nnz (strcmp (info.path.reason, "firstorder"));
%! assert (regexp (lines{end}, sprintf (['^trelvic_cv: 4 folds, 2 lambdas: .*, %d of 10 fits converged, ' ...
%!                                       '%d not certified \\(firstorder\\), \\S+ s$'], 10 - count, count)));
%! assert (regexp (lines{3}, sprintf (['^trelvic_cv: fold 2 of 4, 575 rows held out: %d of 2 converged, ' ...
%!                                     '%d not certified \\(firstorder\\), \\d+ epochs, '], ...
%!                                    2 - nnz (firstOrder(:, 2)), nnz (firstOrder(:, 2)))));

## Refused with its text; a missing input first, then this function's own
## options, A's class and its rows, before the data is looked at (here A
## holds a NaN), the path's options and b in this function's name.
%!test
%! bad = A;
%! bad(1, 1) = NaN;
%! cases = {
%!   {bad, b, "KFold", 1}, "trelvic_cv: KFold (at most the rows of A) must be a whole number from 2 to 9"
%!   {bad, b, "KFold", 10}, "trelvic_cv: KFold (at most the rows of A) must be a whole number from 2 to 9"
%!   {bad, b, "KFold", 2.5}, "trelvic_cv: KFold (at most the rows of A) must be a whole number from 2 to 9"
%!   {bad, b, "KFold", 3, "FoldId", foldId(1:8)}, "trelvic_cv: FoldId must have M elements (M = 9, the rows of A)"
%!   {bad, b, "FoldId", [foldId; 1]}, "trelvic_cv: FoldId must have M elements (M = 9, the rows of A)"
%!   {bad, b, "FoldId", foldId + 0.5}, "trelvic_cv: FoldId must hold whole numbers from 1 to K, the fold of each row"
%!   {bad, b, "FoldId", foldId - 1}, "trelvic_cv: FoldId must hold whole numbers from 1 to K, the fold of each row"
%!   {bad, b, "FoldId", [foldId(1:8); Inf]}, "trelvic_cv: FoldId must hold whole numbers from 1 to K, the fold of each row"
%!   {bad, b, "FoldId", "aaabbbccc"}, "trelvic_cv: FoldId must hold whole numbers from 1 to K, the fold of each row"
%!   {bad, b, "FoldId", ones(9, 1)}, "trelvic_cv: FoldId must number at least 2 folds"
%!   {bad, b, "FoldId", 2 * foldId}, "trelvic_cv: FoldId leaves fold 1 empty: every fold from 1 to 6 needs a row"
%!   {bad, b, "FoldId", [1; 1; 4; 1; 2; 2; 1; 2; 1]}, "trelvic_cv: FoldId leaves fold 3 empty: every fold from 1 to 4 needs a row"
%!   {bad, b, "FoldId", foldId, "KFold", 4}, "trelvic_cv: KFold is 4, but FoldId numbers 3 folds"
%!   {bad, b, "Display", "loud"}, "trelvic_cv: Display must be 'off', 'final' or 'iter'"
%!   {bad, b, "KFold"}, "trelvic_cv: options must come as name-value pairs or one struct"
%!   {A, b, "Foo", 1}, "trelvic_cv: unknown option 'Foo'"
%!   {A, b, "NumLambda", 0}, "trelvic_cv: NumLambda must be a whole number from 1 to 1e+06"
%!   {A, b, "Lower", 1, "Upper", 0}, "trelvic_cv: Lower must not exceed Upper (coordinate 1: 1 > 0)"
%!   {bad, b}, "trelvic_cv: A must be finite (no NaN or Inf)"
%!   {}, "trelvic_cv: A and b are missing: call trelvic_cv(A, b, 'Name', value, ...)"
%!   {bad}, "trelvic_cv: b is missing: call trelvic_cv(A, b, 'Name', value, ...)"
%!   {[], [], "Display", "loud"}, "trelvic_cv: Display must be 'off', 'final' or 'iter'"
%!   {[], []}, "trelvic_cv: A must have at least 2 rows to be split into folds (it has 0)"
%!   {bad(1, :), b(1), "KFold", 2}, "trelvic_cv: A must have at least 2 rows to be split into folds (it has 1)"
%!   {{bad}, b}, "trelvic_cv: A must be a real matrix"
%!   {"abc", b}, "trelvic_cv: A must be a real matrix"
%!   {A != 0, b}, "trelvic_cv: A is logical; pass double(A) for a matrix of zeros and ones"
%!   {bad, b > 0}, "trelvic_cv: b is logical; pass double(b) for a vector of zeros and ones"
%!   {bad, num2cell(b)}, "trelvic_cv: b must be real numeric, not cell"
%!   {bad, b(1:8)}, "trelvic_cv: b must be real with M elements (M = 9, the rows of A)"
%! };
%! for k = 1:rows (cases)
%!   try
%!     trelvic_cv (cases{k, 1}{:});
%!     error ("case %d was not refused", k);
%!   catch err
%!     assert (err.message, cases{k, 2});
%!     assert (strncmp (err.identifier, "trelvic:", 8), "case %d: identifier %s", k, err.identifier);
%!   end_try_catch
%! endfor

%!function folder = scratch_folder ()
%!  folder = tempname ();
%!  mkdir (folder);
%!endfunction

## The paths, for a path's info and a cv's: a line per coefficient ever
## non-zero, with the lambdas of X and its rows for data; the non-zeros
## written along the top; for a cv's, the two chosen lambdas marked and
## named. A lambda of 0 is left out of the log axis.
%!test
%! [X, pathInfo] = trelvic_path (A, b, "Lambda", [lambda; 0], "Display", "off");
%! [~, info] = trelvic_cv (A, b, "FoldId", foldId, "Lambda", lambda, "Display", "off");
%! f = figure ("visible", "off");
%! unwind_protect
%!   ax = trelvic_plot (pathInfo, X);
%!   assert (get (ax, "parent"), f);
%!   assert (get (ax, "xscale"), "log");
%!   assert (get (get (ax, "xlabel"), "string"), "lambda");
%!   assert (get (get (ax, "ylabel"), "string"), "coefficients");
%!   paths = findobj (ax, "type", "line");
%!   assert (numel (paths), 2);
%!   data = sortrows (cell2mat (get (paths, "ydata")));
%!   assert (data, sortrows (full (X(:, 1:8))));
%!   assert (get (paths(1), "xdata")(:), lambda);
%!   counts = findobj (ax, "type", "text");
%!   assert (numel (counts), 8);
%!   at = cell2mat (get (counts, "position"));
%!   [placed, order] = sort (at(:, 1), "descend");
%!   assert (placed, lambda);
%!   assert (get (counts(order), "string"), arrayfun (@(n) sprintf ("%d", n), pathInfo.df(1:8), "UniformOutput", false));
%!   assert (all (at(:, 2) == max (ylim (ax))));
%!   clf (f);
%!   ax = trelvic_plot (info, info.X);
%!   assert (numel (findobj (ax, "type", "line")), 4);
%!   shown = get (findobj (f, "tag", "legend"), "string");
%!   assert (shown, {sprintf("lambdaMin %.3g", info.lambdaMin), sprintf("lambda1se %.3g", info.lambda1se)});
%!   marked = findobj (ax, "type", "line", "linestyle", "--");
%!   assert (get (marked, "xdata"), info.lambdaMin * [1, 1]);
%! unwind_protect_cleanup
%!   close (f);
%! end_unwind_protect

## The curve: the mean error at each lambda, a bar of one standard error
## either side of it, both chosen lambdas marked and named in the legend;
## drawn to a PNG by gnuplot without a display, beside the paths.
%!test
%! [~, info] = trelvic_cv (A, b, "FoldId", foldId, "Lambda", lambda, "Display", "off");
%! folder = scratch_folder ();
%! f = figure ("visible", "off");
%! unwind_protect
%!   subplot (2, 1, 1);
%!   trelvic_plot (info, info.X);
%!   subplot (2, 1, 2);
%!   ax = trelvic_plot (info);
%!   assert (get (ax, "xscale"), "log");
%!   assert (get (get (ax, "ylabel"), "string"), "mean squared error");
%!   points = findobj (ax, "type", "line", "marker", ".");
%!   assert (get (points, "xdata")(:), lambda);
%!   assert (get (points, "ydata")(:), info.mse);
%!   bars = findobj (ax, "type", "line", "linestyle", "-", "marker", "none");
%!   ends = reshape (get (bars, "ydata"), 3, []);
%!   assert (ends(1:2, :)', [info.mse - info.mseSE, info.mse + info.mseSE]);
%!   assert (get (findobj (ax, "type", "line", "linestyle", ":"), "xdata"), info.lambda1se * [1, 1]);
%!   ## Two legends, the paths' and the curve's.
%!   shown = get (findobj (f, "tag", "legend"), "string");
%!   entries = cellfun (@numel, shown);
%!   assert (sort (entries), [2; 4]);
%!   shown = shown{entries == 4};
%!   assert (any (strcmp (shown, sprintf ("lambda1se %.3g", info.lambda1se))));
%!   assert (numel (findobj (ax, "type", "text")), 8);
%!   warning ("off", "Octave:gnuplot-graphics", "local");
%!   warning ("off", "print:nogs", "local");
%!   png = fullfile (folder, "cv.png");
%!   if (strcmp (get (f, "__graphics_toolkit__"), "gnuplot"))
%!     print (f, "-dpngcairo", png);
%!   else
%!     print (f, "-dpng", png);
%!   endif
%!   assert (dir (png).bytes > 1000);
%! unwind_protect_cleanup
%!   close (f);
%!   confirm_recursive_rmdir (false, "local");
%!   rmdir (folder, "s");
%! end_unwind_protect

## Refused with its text before anything is drawn: info and X, and each
## field of info that the drawing reads.
%!test
%! [X, info] = trelvic_path (A, b, "NumLambda", 3, "Display", "off");
%! [~, cv] = trelvic_cv (A, b, "FoldId", foldId, "NumLambda", 3, "Display", "off");
%! cases = {
%!   {info}, "trelvic_plot: the paths need X as well (trelvic_plot(info, X)); info alone must be trelvic_cv's"
%!   {info, X(:, 1:2)}, "trelvic_plot: X must have a column per lambda of info (3)"
%!   {X, X}, "trelvic_plot: info must be the info of trelvic_path or trelvic_cv"
%!   {}, "trelvic_plot: info is missing: call trelvic_plot(info, X) for the paths, trelvic_plot(info) for the curve"
%!   {info, X != 0}, "trelvic_plot: X is logical; pass double(X) for a matrix of zeros and ones"
%!   {info, "abc"}, "trelvic_plot: X must be a real matrix"
%!   {info, num2cell(full(X))}, "trelvic_plot: X must be a real matrix"
%!   {info, X * 1i}, "trelvic_plot: X must be a real matrix"
%!   {setfield(info, "lambda", "abc"), X}, "trelvic_plot: info.lambda must be a vector of values >= 0 (the lambdas of the path)"
%!   {setfield(info, "lambda", [1; NaN; 0]), X}, "trelvic_plot: info.lambda must be a vector of values >= 0 (the lambdas of the path)"
%!   {setfield(cv, "mse", cv.mse(1:2))}, "trelvic_plot: info.mse must be real numeric with an element per lambda of info (3)"
%!   {setfield(cv, "mseSE", "abc"), cv.X}, "trelvic_plot: info.mseSE must be real numeric with an element per lambda of info (3)"
%!   {rmfield(cv, "lambdaMin")}, "trelvic_plot: info has mse, mseSE, X, lambda1se but not lambdaMin: the curve needs the whole info of trelvic_cv"
%!   {rmfield(cv, {"X", "lambda1se"})}, "trelvic_plot: info has mse, mseSE, lambdaMin but not X, lambda1se: the curve needs the whole info of trelvic_cv"
%!   {setfield(cv, "lambda1se", [1, 2])}, "trelvic_plot: info.lambda1se must be a real number"
%!   {setfield(cv, "lambdaMin", "1")}, "trelvic_plot: info.lambdaMin must be a real number"
%!   {setfield(cv, "X", cv.X(:, 1:2))}, "trelvic_plot: info.X must have a column per lambda of info (3)"
%!   {setfield(cv, "X", cv.X != 0)}, "trelvic_plot: info.X is logical; pass double(info.X) for a matrix of zeros and ones"
%! };
%! f = figure ("visible", "off");
%! unwind_protect
%!   for k = 1:rows (cases)
%!     try
%!       trelvic_plot (cases{k, 1}{:});
%!       error ("case %d was not refused", k);
%!     catch err
%!       assert (err.message, cases{k, 2});
%!       assert (err.identifier, "trelvic:input");
%!     end_try_catch
%!   endfor
%!   assert (isempty (get (f, "children")));
%! unwind_protect_cleanup
%!   close (f);
%! end_unwind_protect
