## 'Intercept' and 'Standardize' of trelvic_lasso, trelvic_path and
## trelvic_cv: the solution and its intercept against Octave's qp on the
## problem with a column of ones added (unpenalised), and against closed forms
## on one column; the certificate measured again by m_lasso_gap on the
## problem centred and scaled by hand; standardisation undone by hand; a
## column without variance held at its box point nearest 0; lambda_max; the
## folds' predictions with their intercepts; row weights against qp on the
## weighted problem and through the folds; refusals.

## The columns differ in mean and in scale (sprand's entries are positive),
## so that both centring and scaling move the answer; b is offset from 0.
%!shared A, b, scales
%! rand ("state", 11);
%! randn ("state", 11);
%! scales = [0.2; 0.5; 1; 2; 5; 0.3; 1.5; 4; 0.8; 3; 1; 0.6];
%! A = (sprand (40, 12, 0.5) + sprandn (40, 12, 0.2)) * spdiags (scales, 0, 12, 12);
%! b = A * [1; -2; 0; 0.5; 0; 0; 0.3; 0; -0.4; 0; 1; 0] + 5 + 0.1 * randn (40, 1);

## s_j: the column's standard deviation with the 1/M convention, centred.
%!function s = column_deviations (A)
%!  F = full (A);
%!  s = sqrt (mean ((F - mean (F, 1)) .^ 2, 1))';
%!endfunction

## One row per case: lambda, alpha, the factors, the box (one pair for every
## coordinate, or N of each), 'Intercept', 'Standardize', workers. Against
## qp: D <= P(x*) <= P(x), P the objective the options define, x and c as
## near the optimum as the gap allows, c the mean of b - A*x. With the defaults of Alpha and
## PenaltyFactor the certificate is measured again by m_lasso_gap on the
## problem centred (and scaled) by hand, in y = s.*x: the same primal, and a
## dual that certifies it too.
%!test
%! w = [1; 1; 2; 0.5; 1; 1; 3; 0; 0; 1; 1; 2];
%! mixed = [-Inf(4, 1), Inf(4, 1); 0, Inf; 0, Inf; -0.3, 0.4; -0.3, 0.4; 0.5, 2; -Inf, 0.2; -2, -0.5; -1, 1];
%! cases = {
%!   2,   1,   [], [-Inf, Inf], true,  false, 1
%!   2,   1,   [], [0, Inf],    true,  false, 2
%!   2,   1,   [], mixed,       true,  false, 1
%!   2,   1,   [], [-Inf, Inf], true,  true,  1
%!   2,   1,   [], mixed,       false, true,  2
%!   0.5, 1,   [], [0, Inf],    true,  true,  1
%!   2,   0.5, w,  [-0.3, 0.4], true,  false, 1
%!   2,   0.5, w,  mixed,       true,  true,  1
%!   2,   0,   [], [-Inf, Inf], true,  true,  1
%!   2,   0.5, w,  [-1, 1],     false, true,  1
%! };
%! s = column_deviations (A);
%! for k = 1:rows (cases)
%!   [lambda, alpha, factors, box, intercept, standardize, threads] = cases{k, :};
%!   lower = box(:, 1) .* ones (12, 1);
%!   upper = box(:, 2) .* ones (12, 1);
%!   weight = ones (12, 1);
%!   if (! isempty (factors))
%!     weight = factors;
%!   endif
%!   scale = ones (12, 1);
%!   if (standardize)
%!     scale = s;
%!   endif
%!   l1 = lambda * alpha * weight .* scale;
%!   l2 = lambda * (1 - alpha) * weight .* scale .^ 2;
%!   P = @(x, c) 0.5 * norm (b - A * x - c)^2 + sum (l1 .* abs (x) + l2 / 2 .* x .^ 2);
%!   [best, bestC] = lasso_qp_optimum (A, b, l1, l2, lower, upper, intercept);
%!   [x, info] = trelvic_lasso (A, b, lambda, "Lower", lower, "Upper", upper, "Alpha", alpha, ...
%!                              "PenaltyFactor", factors, "Intercept", intercept, "Standardize", standardize, ...
%!                              "Threads", threads, "Tol", 1e-11, "Display", "off");
%!   where = sprintf ("case %d", k);
%!   assert (strcmp (info.reason, "tol") && info.relgap <= 1e-11, where);
%!   assert (all (x >= lower & x <= upper), where);
%!   ## The gap bounds the distance to the optimum: P is mu-strongly convex
%!   ## in x once c is minimised out, mu the least eigenvalue of its Hessian.
%!   F = full (A);
%!   if (intercept)
%!     F = F - mean (F, 1);
%!   endif
%!   mu = min (eig (F' * F + diag (l2)));
%!   reach = sqrt (2 * info.gap / mu) + 1e-7;
%!   assert (norm (x - best) <= reach, "%s: |x - x*| = %g, the gap allows %g", where, norm (x - best), reach);
%!   assert (abs (info.intercept - bestC) <= norm (mean (full (A), 1)) * reach, where);
%!   if (intercept)
%!     assert (info.intercept, mean (b - A * x), 1e-12 * abs (info.intercept));
%!   else
%!     assert (info.intercept, 0);
%!   endif
%!   assert (info.primal, P (x, info.intercept), 1e-12 * info.primal);
%!   assert (info.dual <= P (best, bestC) * (1 + 1e-12), where);
%!   assert (P (best, bestC) <= info.primal * (1 + 1e-12), where);
%!   if (alpha == 1 && isempty (factors))
%!     F = full (A);
%!     bc = b;
%!     if (intercept)
%!       F = F - mean (F, 1);
%!       bc = b - mean (b);
%!     endif
%!     As = sparse (F ./ scale');
%!     [primal, dual] = m_lasso_gap (1, As, As', bc, scale .* x, lambda, scale .* lower, scale .* upper);
%!     assert (primal, info.primal, 1e-10 * info.primal);
%!     assert (dual <= P (best, bestC) * (1 + 1e-12), where);
%!     assert ((primal - dual) / primal <= 1e-9, where);
%!   endif
%! endfor

## One column: the intercept is mean(b) - mean(a)*x, and x the centred
## problem's closed form, clamp(soft(ac'*bc, l1)/(ac'*ac + l2), l, u), with
## l1 = lambda*alpha*w*s and l2 = lambda*(1 - alpha)*w*s^2 (s = 1 without
## 'Standardize'); without an intercept a and b are not centred, though s is.
%!test
%! a = sparse ([1.5; 0; 2; 0.5; 0; 3; 1; 0]);
%! y = [4; 1; 6; 2; 0.5; 7; 3; 1];
%! cases = {
%!   % lambda, alpha, w, lower, upper, intercept, standardize
%!   1,   1,   1,   -Inf, Inf,  true,  false
%!   1,   1,   1,   -Inf, Inf,  true,  true
%!   3,   0.5, 2,   -Inf, Inf,  true,  true
%!   1,   1,   1,   1,    1.5,  true,  false
%!   1,   1,   1,   -Inf, 0.5,  true,  true
%!   40,  1,   1,   -Inf, Inf,  true,  false
%!   2,   0.3, 1,   -Inf, Inf,  false, true
%! };
%! s = column_deviations (a);
%! for k = 1:rows (cases)
%!   [lambda, alpha, w, lower, upper, intercept, standardize] = cases{k, :};
%!   ac = full (a);
%!   bc = y;
%!   if (intercept)
%!     ac = ac - mean (ac);
%!     bc = y - mean (y);
%!   endif
%!   sk = 1;
%!   if (standardize)
%!     sk = s;
%!   endif
%!   t = ac' * bc;
%!   expected = min (max (sign (t) * max (abs (t) - lambda * alpha * w * sk, 0) / ...
%!                        (ac' * ac + lambda * (1 - alpha) * w * sk ^ 2), lower), upper);
%!   [x, info] = trelvic_lasso (a, y, lambda, "Lower", lower, "Upper", upper, "Alpha", alpha, "PenaltyFactor", w, ...
%!                              "Intercept", intercept, "Standardize", standardize, "Tol", 1e-13, "Display", "off");
%!   where = sprintf ("case %d", k);
%!   assert (x, expected, 1e-12 * max (1, abs (expected)));
%!   assert (info.intercept, intercept * (mean (y) - mean (a) * expected), 1e-12 * mean (y));
%! endfor

## Standardisation undone by hand: with 'Standardize' the solution is that of
## A*diag(1./s) with the bounds times s and the penalty as it is, divided by
## s, and it is not the solution without it; the path's lambda_max is the
## scaled problem's (here with a box that excludes 0, where the ridge term's
## slope enters it). A column without variance (here constant, at 2 where
## the box excludes 0) is held at its box point nearest 0, with an
## intercept or without, and its penalty (s_j = 0) is 0; with an intercept
## alone, too. The deviations are centred without 'Intercept'
## too: scaling by the root mean square instead is a different answer.
%!test
%! Ak = A;
%! Ak(:, 6) = 2;
%! lower = [0.2; -Inf(4, 1); 0.5; 0; -0.3; -Inf(4, 1)];
%! upper = [Inf(5, 1); 2; Inf; 0.4; Inf(4, 1)];
%! s = column_deviations (Ak);
%! assert (s(6), 0);
%! held = s == 0;
%! s(held) = 1;
%! for intercept = [false, true]
%!   for alpha = [1, 0.5]
%!     options = {"Lower", lower, "Upper", upper, "Alpha", alpha, "Intercept", intercept, "Tol", 1e-12, ...
%!                "Threads", 1, "Display", "off"};
%!     [x, info] = trelvic_lasso (Ak, b, 3, options{:}, "Standardize", true);
%!     sl = lower .* s;
%!     su = upper .* s;
%!     sl(held) = 0.5;
%!     su(held) = 0.5;
%!     scaledOptions = {"Lower", sl, "Upper", su, "Alpha", alpha, "PenaltyFactor", 1 - held, ...
%!                      "Intercept", intercept, "Tol", 1e-12, "Threads", 1, "Display", "off"};
%!     [y, scaled] = trelvic_lasso (Ak * diag (1 ./ s), b, 3, scaledOptions{:});
%!     where = sprintf ("intercept %d, alpha %g", intercept, alpha);
%!     assert (x(6), 0.5);
%!     assert (x, y ./ s, 1e-8 * max (abs (x)));
%!     assert (info.primal, scaled.primal, 1e-10 * info.primal);
%!     assert (info.intercept, scaled.intercept, 1e-9 * abs (scaled.intercept) + 1e-12);
%!     plain = trelvic_lasso (Ak, b, 3, options{:});
%!     assert (norm (plain - x, Inf) > 0.1, where);
%!     ## An intercept alone holds the constant column too (it is 0 once centred).
%!     if (intercept)
%!       assert (plain(6), 0.5);
%!     endif
%!     rms = sqrt (mean (full (Ak) .^ 2, 1))';
%!     uncentred = trelvic_lasso (Ak * diag (1 ./ rms), b, 3, options{:}, "Lower", lower .* rms, "Upper", upper .* rms) ./ rms;
%!     assert (norm (uncentred - x, Inf) > 1e-3, where);
%!     [~, path] = trelvic_path (Ak, b, options{:}, "Standardize", true, "NumLambda", 3);
%!     [~, scaledPath] = trelvic_path (Ak * diag (1 ./ s), b, scaledOptions{:}, "NumLambda", 3);
%!     assert (path.lambdaMax, scaledPath.lambdaMax, 1e-12 * path.lambdaMax);
%!   endfor
%! endfor

## lambda_max with an intercept is that of the centred problem, max over j
## of |ac_j'*bc| with 0 inside every box (over s_j with 'Standardize'); the
## path starts at x = 0 with the intercept mean(b), and leaves 0 just below.
%!test
%! F = full (A);
%! g = (F - mean (F, 1))' * (b - mean (b));
%! s = column_deviations (A);
%! for standardize = [false, true]
%!   top = max (abs (g) ./ s .^ standardize);
%!   [X, info] = trelvic_path (A, b, "Intercept", true, "Standardize", standardize, "Lambda", [top; 0.999 * top], ...
%!                             "Tol", 1e-12, "Display", "off");
%!   assert (info.lambdaMax, top, 1e-12 * top);
%!   assert (nnz (X(:, 1)), 0);
%!   assert (info.intercept(1), mean (b), 1e-12 * mean (b));
%!   assert (nnz (X(:, 2)), 1);
%!   assert (size (info.intercept), [2, 1]);
%! endfor
%! [~, info] = trelvic_path (A, b, "NumLambda", 4, "Display", "off");
%! assert (info.intercept, zeros (4, 1));

## Cross-validation with an intercept, on one column: each fold's fit is the
## closed form on the other rows, x = soft(ac'*bc, share*lambda)/(ac'*ac),
## with its intercept mean(b) - mean(a)*x over those rows, and its error is
## measured with that intercept; x and intercept1se are the fit on all
## rows at lambda1se.
%!test
%! a = sparse ([1.5; 0; 2; 0.5; 0; 3; 1; 0; 2.5]);
%! y = [4; 1; 6; 2; 0.5; 7; 3; 1; 5] + 10;
%! foldId = [1; 2; 3; 1; 2; 3; 1; 2; 3];
%! lambda = [20; 8; 2; 0.5];
%! [x, info] = trelvic_cv (a, y, "FoldId", foldId, "Lambda", lambda, "Intercept", true, "Tol", 1e-13, "Display", "off");
%! expected = zeros (4, 3);
%! for k = 1:3
%!   kept = foldId != k;
%!   ac = full (a(kept)) - mean (a(kept));
%!   bc = y(kept) - mean (y(kept));
%!   for j = 1:4
%!     t = ac' * bc;
%!     xk = sign (t) * max (abs (t) - nnz (kept) / 9 * lambda(j), 0) / (ac' * ac);
%!     ck = mean (y(kept)) - mean (a(kept)) * xk;
%!     expected(j, k) = mean ((y(! kept) - a(! kept) * xk - ck) .^ 2);
%!   endfor
%! endfor
%! assert (info.foldMse, expected, 1e-11 * max (expected(:)));
%! assert (x, full (info.X(:, info.index1se)));
%! assert (info.intercept1se, info.path.intercept(info.index1se));
%! assert (info.intercept1se, mean (y) - mean (a) * x, 1e-12 * mean (y));
%! [~, without] = trelvic_cv (a, y, "FoldId", foldId, "Lambda", lambda, "Display", "off");
%! assert (without.intercept1se, 0);
%! assert (min (without.mse) > 2 * min (info.mse));

## The switches take a logical scalar or 0 or 1 (of any numeric class),
## refused otherwise before any pass over the data (A holds an Inf, b a
## NaN), in the name of the function called.
%!test
%! nan = b;
%! nan(2) = NaN;
%! cases = {
%!   @() trelvic_lasso (A * Inf, nan, 1, "Intercept", 2), "trelvic_lasso: Intercept must be true or false (a logical scalar, or 0 or 1)"
%!   @() trelvic_lasso (A * Inf, nan, 1, "Intercept", "yes"), "trelvic_lasso: Intercept must be true or false (a logical scalar, or 0 or 1)"
%!   @() trelvic_lasso (A * Inf, nan, 1, "Intercept", [true, true]), "trelvic_lasso: Intercept must be true or false (a logical scalar, or 0 or 1)"
%!   @() trelvic_lasso (A * Inf, nan, 1, "Intercept", []), "trelvic_lasso: Intercept must be true or false (a logical scalar, or 0 or 1)"
%!   @() trelvic_path (A * Inf, nan, "Intercept", NaN), "trelvic_path: Intercept must be true or false (a logical scalar, or 0 or 1)"
%!   @() trelvic_path (A * Inf, nan, "Intercept", int8 (2)), "trelvic_path: Intercept must be true or false (a logical scalar, or 0 or 1)"
%!   @() trelvic_path (A * Inf, nan, "Standardize", single (NaN)), "trelvic_path: Standardize must be true or false (a logical scalar, or 0 or 1)"
%!   @() trelvic_path (A * Inf, nan, "Standardize", -1), "trelvic_path: Standardize must be true or false (a logical scalar, or 0 or 1)"
%!   @() trelvic_lasso (A * Inf, nan, 1, "Standardize", 1i), "trelvic_lasso: Standardize must be true or false (a logical scalar, or 0 or 1)"
%!   @() trelvic_lasso (A * Inf, nan, 1, "Standardize", {true}), "trelvic_lasso: Standardize must be true or false (a logical scalar, or 0 or 1)"
%!   @() trelvic_cv (A * Inf, nan, "Standardize", 0.5), "trelvic_cv: Standardize must be true or false (a logical scalar, or 0 or 1)"
%!   @() trelvic_cv (A * Inf, nan, "intercept", "true"), "trelvic_cv: Intercept must be true or false (a logical scalar, or 0 or 1)"
%! };
%! for k = 1:rows (cases)
%!   try
%!     cases{k, 1} ();
%!     error ("case %d was not refused", k);
%!   catch err
%!     assert (err.message, cases{k, 2});
%!     assert (err.identifier, "trelvic:input");
%!   end_try_catch
%! endfor
%! ## Accepted: logical switches and 0 or 1 of any numeric class, sparse or
%! ## full, give the same fit.
%! x1 = trelvic_lasso (A, b, 1, "Intercept", true, "Standardize", 1, "Threads", 1, "Display", "off");
%! x2 = trelvic_lasso (A, b, 1, "Intercept", sparse (1), "Standardize", true, "Threads", 1, "Display", "off");
%! x3 = trelvic_lasso (A, b, 1, "Intercept", int8 (1), "Standardize", single (1), "Threads", 1, "Display", "off");
%! assert (isequal (x1, x2) && isequal (x1, x3));
%! x4 = trelvic_lasso (A, b, 1, "Intercept", uint16 (0), "Standardize", false, "Threads", 1, "Display", "off");
%! assert (isequal (x4, trelvic_lasso (A, b, 1, "Threads", 1, "Display", "off")));

## On several workers (a working set long enough that each gets a share), which
## share the intercept's offset as they share the residual: every column of
## a path with an intercept and standardised columns certified again by
## m_lasso_gap on the problem centred and scaled by hand, in y = s.*x.
%!test
%! rand ("state", 13);
%! randn ("state", 13);
%! A3 = sprand (3000, 400, 0.2) * spdiags (0.5 + 3 * rand (400, 1), 0, 400, 400);
%! b3 = A3 * (sprandn (400, 1, 0.1) * 2) + 4 + 0.1 * randn (3000, 1);
%! [X, info] = trelvic_path (A3, b3, "Intercept", true, "Standardize", true, "NumLambda", 8, ...
%!                           "LambdaMinRatio", 0.01, "Threads", 4, "Tol", 1e-9, "Display", "off");
%! assert (all (info.converged) && all (info.relgap <= 1e-9));
%! F = full (A3) - mean (full (A3), 1);
%! s = sqrt (mean (F .^ 2, 1))';
%! As = sparse (F ./ s');
%! bc = b3 - mean (b3);
%! for k = 1:numel (info.lambda)
%!   x = full (X(:, k));
%!   [primal, dual] = m_lasso_gap (4, As, As', bc, s .* x, info.lambda(k), [], []);
%!   assert ((primal - dual) / primal <= 1e-8, "lambda %d: relative gap %g", k, (primal - dual) / primal);
%!   assert (info.intercept(k), mean (b3 - A3 * x), 1e-12 * mean (b3));
%! endfor
%! assert (nnz (X(:, end)) > 20);

## The rows scaled by sqrt(v), the intercept's column of ones with them:
## the intercept an unpenalised coordinate without a bound.
%!function [x, c] = weighted_qp_optimum (A, b, v, l1, l2, lower, upper, intercept)
%!  root = sqrt (v);
%!  n = columns (A);
%!  B = [root .* full(A), root(:, ones (1, intercept))];
%!  free = zeros (intercept, 1);
%!  y = lasso_qp_optimum (B, root .* b, [l1; free], [l2; free], [lower; -Inf(intercept, 1)], [upper; Inf(intercept, 1)], 0);
%!  x = y(1:n);
%!  c = 0;
%!  if (intercept)
%!    c = y(end);
%!  endif
%!endfunction

## 'Weights' v (some 0): against qp on the weighted problem, min
## 0.5*sum(v.*(b - A*x - c).^2) + penalty, whose H and q take V = diag(v);
## the intercept the weighted mean of b - A*x, the deviations of
## 'Standardize' the weighted ones; P the weighted objective. Weights all 1
## give the same bits as none.
%!test
%! v = mod ((0:39)', 4) / 2;
%! V = diag (v);
%! cases = {
%!   2, 1,   [-Inf, Inf], false, false, 1
%!   2, 1,   [0, Inf],    true,  false, 2
%!   2, 0.5, [-0.3, 0.4], true,  true,  1
%!   1, 1,   [-Inf, Inf], false, true,  2
%! };
%! for k = 1:rows (cases)
%!   [lambda, alpha, box, intercept, standardize, threads] = cases{k, :};
%!   lower = box(1) * ones (12, 1);
%!   upper = box(2) * ones (12, 1);
%!   F = full (A);
%!   mu = sum (v .* F, 1) / sum (v);
%!   scale = ones (12, 1);
%!   if (standardize)
%!     scale = sqrt (sum (v .* (F - mu) .^ 2, 1) / sum (v))';
%!   endif
%!   l1 = lambda * alpha * scale;
%!   l2 = lambda * (1 - alpha) * scale .^ 2;
%!   P = @(x, c) 0.5 * sum (v .* (b - A * x - c) .^ 2) + sum (l1 .* abs (x) + l2 / 2 .* x .^ 2);
%!   root = sqrt (v);
%!   [best, bestC] = weighted_qp_optimum (A, b, v, l1, l2, lower, upper, intercept);
%!   [x, info] = trelvic_lasso (A, b, lambda, "Lower", lower, "Upper", upper, "Alpha", alpha, ...
%!                              "Intercept", intercept, "Standardize", standardize, "Weights", v, ...
%!                              "Threads", threads, "Tol", 1e-11, "Display", "off");
%!   where = sprintf ("case %d", k);
%!   assert (strcmp (info.reason, "tol") && info.relgap <= 1e-11, where);
%!   G = root .* F;
%!   if (intercept)
%!     G = root .* (F - mu);
%!     assert (info.intercept, sum (v .* (b - A * x)) / sum (v), 1e-10 * abs (info.intercept));
%!   endif
%!   reach = sqrt (2 * info.gap / min (eig (G' * G + diag (l2)))) + 1e-7;
%!   assert (norm (x - best) <= reach, "%s: |x - x*| = %g, the gap allows %g", where, norm (x - best), reach);
%!   assert (info.primal, P (x, info.intercept), 1e-12 * info.primal);
%!   assert (info.dual <= P (best, bestC) * (1 + 1e-12), where);
%!   assert (P (best, bestC) <= info.primal * (1 + 1e-12), where);
%! endfor
%! [X1, info1] = trelvic_path (A, b, "Intercept", true, "Weights", ones (40, 1), "Threads", 1, "NumLambda", 5, "Display", "off");
%! [X0, info0] = trelvic_path (A, b, "Intercept", true, "Threads", 1, "NumLambda", 5, "Display", "off");
%! assert (isequal (X1, X0) && isequal (info1.intercept, info0.intercept) && isequal (info1.epochs, info0.epochs));

## trelvic_cv with 'Weights': each fold is the path on its other rows with
## their weights, at the sequence times their share of the weight, and its
## error the weighted mean over its own rows; the folds weigh their rows'
## weights. Weights all 1 change no bit.
%!test
%! v = 1 + mod ((0:39)', 3);
%! foldId = 1 + mod ((0:39)', 4);
%! [x, info] = trelvic_cv (A, b, "FoldId", foldId, "Weights", v, "Intercept", true, "NumLambda", 6, ...
%!                         "Threads", 1, "Display", "off");
%! for k = 1:4
%!   held = foldId == k;
%!   [X, path] = trelvic_path (A(! held, :), b(! held), "Weights", v(! held), "Intercept", true, ...
%!                             "Lambda", info.lambda * sum (v(! held)) / sum (v), "Threads", 1, "Display", "off");
%!   residual = b(held) - full (A(held, :) * X) - path.intercept';
%!   assert (info.foldMse(:, k), (sum (v(held) .* residual .^ 2, 1) / sum (v(held)))', 1e-12);
%! endfor
%! w = accumarray (foldId, v);
%! assert (info.mse, sum (info.foldMse .* w', 2) / sum (w), 1e-12);
%! [~, ones1] = trelvic_cv (A, b, "FoldId", foldId, "Weights", ones (40, 1), "NumLambda", 6, "Threads", 1, "Display", "off");
%! [~, none] = trelvic_cv (A, b, "FoldId", foldId, "NumLambda", 6, "Threads", 1, "Display", "off");
%! assert (isequal (ones1.mse, none.mse) && isequal (ones1.mseSE, none.mseSE));

## Refusals of 'Weights', before any pass over the data.
%!test
%! nan = b;
%! nan(2) = NaN;
%! cases = {
%!   @() trelvic_lasso (A * Inf, nan, 1, "Weights", ones (39, 1)), "trelvic_lasso: Weights must have M elements (M = 40, the rows of A)"
%!   @() trelvic_path (A * Inf, nan, "Weights", -ones (40, 1)), "trelvic_path: Weights must not be negative"
%!   @() trelvic_path (A * Inf, nan, "Weights", zeros (40, 1)), "trelvic_path: Weights must not all be 0"
%!   @() trelvic_cv (A * Inf, nan, "Weights", [NaN; ones(39, 1)]), "trelvic_cv: Weights must be finite (no NaN or Inf)"
%! };
%! for k = 1:rows (cases)
%!   try
%!     cases{k, 1} ();
%!     error ("case %d was not refused", k);
%!   catch err
%!     assert (err.message, cases{k, 2});
%!     assert (err.identifier, "trelvic:input");
%!   end_try_catch
%! endfor
