## What trelvic_path and trelvic_lasso call converged holds: on a fixed
## table of small seeded problems (every kind of box, penalty factors with and
## without zeros, alpha from 0 to 1, an intercept and standardised columns on
## and off, one worker and four, paths whose first column is away from the box
## point nearest 0), every column reported converged meets its claim against
## Octave's qp on the stated problem: P(x) - P* <= relgap*P(x), relgap <= Tol.
## Then the cases found wrong before, one by one.

## P at x of the stated problem, c = mean(b - A*x) with an intercept, and
## the penalty's two factors per coordinate (s_j the columns' deviations with
## standardisation, 1 without).
%!function [P, l1, l2] = stated_objective (A, b, x, lambda, alpha, w, intercept, standardize)
%!  s = ones (columns (A), 1);
%!  if (standardize)
%!    F = full (A);
%!    s = sqrt (mean ((F - mean (F, 1)) .^ 2, 1))';
%!  endif
%!  l1 = lambda * alpha * w .* s;
%!  l2 = lambda * (1 - alpha) * w .* s .^ 2;
%!  r = b - A * x;
%!  if (intercept)
%!    r -= mean (r);
%!  endif
%!  P = 0.5 * (r' * r) + l1' * abs (x) + 0.5 * l2' * (x .^ 2);
%!endfunction

## Every column of the path that says converged, against qp.
%!function check_claims (A, b, X, info, opts, where)
%!  n = columns (A);
%!  w = opts.w;
%!  for k = 1:numel (info.lambda)
%!    here = sprintf ("%s, lambda %d (%s)", where, k, info.reason{k});
%!    if (! info.converged(k))
%!      continue;
%!    endif
%!    assert (strcmp (info.reason{k}, "tol"), here);
%!    assert (info.relgap(k) <= opts.tol, here);
%!    [P, l1, l2] = stated_objective (A, b, X(:, k), info.lambda(k), opts.alpha, w, opts.intercept, opts.standardize);
%!    best = lasso_qp_optimum (A, b, l1, l2, opts.lower, opts.upper, opts.intercept);
%!    Pbest = stated_objective (A, b, best, info.lambda(k), opts.alpha, w, opts.intercept, opts.standardize);
%!    assert (P - Pbest <= info.relgap(k) * P + 1e-11 * abs (Pbest), here);
%!  endfor
%!endfunction

%!test
%! boxes = {[-Inf, Inf], [0, Inf], [-1, 1], [], [-Inf, 0.3]};
%! mixed = [-Inf, Inf; 0, Inf; 0.5, 2; -Inf, 0.2; -2, -0.5; -1, 1; 0, 0.4];
%! alphas = [1, 0.5, 0.01, 0];
%! certified = 0;
%! for t = 1:24
%!   rand ("state", t);  randn ("state", t);
%!   A = sprandn (25, 7, 0.6) + 0.1 * sparse (rand (25, 7) < 0.2);
%!   b = A * [1; -0.5; 0; 2; 0; 0.3; 0] + 0.3 * randn (25, 1) + mod (t, 3);
%!   box = boxes{mod (t, 5) + 1};
%!   if (isempty (box))
%!     box = mixed;
%!   endif
%!   opts.lower = box(:, 1) .* ones (7, 1);
%!   opts.upper = box(:, 2) .* ones (7, 1);
%!   opts.w = ones (7, 1);
%!   if (mod (t, 2))
%!     opts.w([1, 4]) = 0;
%!   endif
%!   opts.alpha = alphas(mod (t, 4) + 1);
%!   opts.intercept = mod (floor (t / 2), 2);
%!   opts.standardize = mod (floor (t / 3), 2);
%!   opts.tol = 1e-9;
%!   threads = 1 + 3 * mod (floor (t / 4), 2);
%!   [X, info] = trelvic_path (A, b, "Lower", opts.lower, "Upper", opts.upper, "PenaltyFactor", opts.w, ...
%!                             "Alpha", opts.alpha, "Intercept", opts.intercept, "Standardize", opts.standardize, ...
%!                             "Threads", threads, "NumLambda", 5, "Tol", opts.tol, "MaxEpochs", 20000, ...
%!                             "Display", "off");
%!   check_claims (A, b, X, info, opts, sprintf ("case %d", t));
%!   certified += nnz (info.converged);
%! endfor
%! ## The table is no test if nothing in it is certified.
%! assert (certified >= 100);

## A path whose first column is away from z: an unpenalised column that b
## all but equals, and a ridge path just below its top. Each later column
## was once read from the kept sums of the column before.
%!test
%! rand ("state", 7);  randn ("state", 7);
%! A = sprandn (30, 6, 0.7) + speye (30, 6);
%! b = 5 * A(:, 1) + 0.01 * randn (30, 1);
%! opts = struct ("w", [0; ones(5, 1)], "alpha", 1, "intercept", 0, "standardize", 0, "tol", 1e-6, ...
%!                "lower", -Inf (6, 1), "upper", Inf (6, 1));
%! [X, info] = trelvic_path (A, b, "PenaltyFactor", opts.w, "NumLambda", 5, "Display", "off");
%! assert (all (info.converged));
%! check_claims (A, b, X, info, opts, "unpenalised first column");
%! assert (all (abs (X(1, :) - 5) < 0.1));
%! opts.w = ones (6, 1);  opts.alpha = 0;
%! [~, top] = trelvic_path (A, b, "Alpha", 0, "NumLambda", 1, "Display", "off");
%! L = top.lambdaMax;
%! [X, info] = trelvic_path (A, b, "Alpha", 0, "Lambda", [L; L * (1 - 1e-9)], "Display", "off");
%! check_claims (A, b, X, info, opts, "ridge just below its top");

## Unpenalised coordinates without bounds, and lambda = 0: certified where
## a dual point orthogonal to their columns can be had (any number of them,
## an empty column among them, a box on the others), and otherwise not
## called converged.
%!test
%! rand ("state", 8);  randn ("state", 8);
%! A = sprandn (200, 80, 0.1) + speye (200, 80);
%! b = A * randn (80, 1) + 0.1 * randn (200, 1);
%! Aempty = A;  Aempty(:, 3) = 0;
%! near = A(:, 1:10);  near(:, 2) = near(:, 1) + 1e-7 * sprandn (200, 1, 0.5);
%! nonneg = struct ("lower", zeros (80, 1), "upper", Inf (80, 1));
%! free = struct ("lower", -Inf (80, 1), "upper", Inf (80, 1));
%! free10 = struct ("lower", -Inf (10, 1), "upper", Inf (10, 1));
%! cases = {A, zeros(80, 1), 1, free, "all 80 unpenalised";
%!          Aempty, [zeros(70, 1); ones(10, 1)], 1, free, "70 unpenalised, one of them an empty column";
%!          A, ones(80, 1), 0, nonneg, "lambda 0, x >= 0";
%!          A, [zeros(40, 1); ones(40, 1)], 2, nonneg, "40 unpenalised, x >= 0";
%!          near, ones(10, 1), 0, free10, "lambda 0, two columns nearly the same"};
%! for t = 1:rows (cases)
%!   [M, w, lambda, box, where] = cases{t, :};
%!   opts = struct ("w", w, "alpha", 1, "intercept", 0, "standardize", 0, "tol", 1e-6, ...
%!                  "lower", box.lower, "upper", box.upper);
%!   [X, info] = trelvic_path (M, b, "PenaltyFactor", w, "Lambda", lambda, "Lower", box.lower, ...
%!                             "Upper", box.upper, "Display", "off");
%!   check_claims (M, b, X, info, opts, where);
%!   if (t < rows (cases))
%!     assert (info.converged, where);
%!   endif
%! endfor

## Columns of extreme scale: one of 1e-160 at lambda = 0 takes steps whose
## squares overflow, and reaches its answer of about 1e160 (to the digits
## its subnormal squared norm holds), certified; one of 1e200 has a squared
## norm that overflows, and is refused by its number.
%!test
%! randn ("state", 9);
%! a = randn (20, 1);  b = a + randn (20, 1);
%! best = (a \ b) * 1e160;
%! [x, info] = trelvic_lasso (sparse (1e-160 * a), b, 0, "Display", "off");
%! assert (abs (x - best) <= 1e-3 * abs (best));
%! Pbest = 0.5 * norm (b - a * (a \ b))^2;
%! assert (info.converged && info.primal - Pbest <= info.relgap * info.primal + 1e-12 * Pbest);
%! A = sparse ([a, 1e200 * a]);
%! try
%!   trelvic_lasso (A, b, 1, "Display", "off");
%!   error ("not refused");
%! catch err
%!   assert (err.message, "trelvic_lasso: column 2 of A is too large: its squared norm overflows (scale A down)");
%! end_try_catch

## The gap measures x against the problem A defines only with A's own
## transpose: another At is refused.
%!error <input 3 \(At\) must be the transpose of input 2 \(A\)>
%! m_lasso_gap (1, speye (2), sparse ([0, 1; 1, 0]), [1; 1], [1; 1], 0, [], []);
