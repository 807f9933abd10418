## The functions a user calls first, from the toolbox folder: what they stop
## on holds against optima found independently (Octave's qp on the problem
## split into x = p - n), for every kind of box; lambda_max and the path's
## first column; the 9-input module form; bad input refused before any solve.

%!function x = split_qp_optimum (H, c, lambda, lower, upper)
%!  ## min 0.5*x'Hx - c'x + lambda*|x|_1 over the box, as a QP in (p, n):
%!  ## x = p - n, p in [max(l,0), max(u,0)], n in [max(-u,0), max(-l,0)].
%!  n = rows (H);
%!  if (lambda == 0)
%!    [x, ~, info] = qp (min (max (0, lower), upper), H, -c, [], [], lower, upper, struct ("MaxIter", 2000));
%!    assert (info.info, 0);
%!    return;
%!  endif
%!  lb = [max(lower, 0); max(-upper, 0)];
%!  ub = [max(upper, 0); max(-lower, 0)];
%!  [pn, ~, info] = qp (lb, [H, -H; -H, H], [lambda - c; lambda + c], [], [], lb, ub, struct ("MaxIter", 2000));
%!  assert (info.info, 0);
%!  x = pn(1:n) - pn(n+1:end);
%!endfunction

%!function [lower, upper] = box_of (pattern, n)
%!  lower = repmat (pattern(1, 1:2:end)', ceil (n / (columns (pattern) / 2)), 1)(1:n);
%!  upper = repmat (pattern(1, 2:2:end)', ceil (n / (columns (pattern) / 2)), 1)(1:n);
%!endfunction

%!function z = nearest_zero (lower, upper)
%!  z = min (max (0, lower), upper);
%!endfunction

## Each row a box for every coordinate, (lower, upper) pairs; the last row
## gives the coordinates the boxes of all the rows above in turn.
%!shared A, b, P, patterns, finite
%! rand ("state", 3);
%! randn ("state", 3);
%! A = sprandn (40, 18, 0.4) + 0.5 * speye (40, 18);
%! b = A * randn (18, 1) + 0.1 * randn (40, 1);
%! P = @(x, lambda) 0.5 * norm (A * x - b)^2 + lambda * norm (x, 1);
%! patterns = {[-Inf, Inf], [-0.3, 0.4], [0, Inf], [-Inf, 0.2], [0.5, 2], [-2, -0.5], [0.7, 0.7], ...
%!             [0.5, Inf], [-Inf, -0.5], [-Inf, Inf, -0.3, 0.4, 0, Inf, -Inf, 0.2, 0.5, 2, -2, -0.5, 0.7, 0.7, 0.5, Inf, -Inf, -0.5]};
%! finite = [false, true, false, false, true, true, true, false, false, false];

## The certificate: D <= P(x*) <= P(x), the gap met, x in the box and at the
## optimum, for lambda > 0 and, where every bound is finite, lambda = 0.
%!test
%! for k = 1:numel (patterns)
%!   [lower, upper] = box_of (patterns{k}, 18);
%!   for lambda = [1.5, zeros(1, finite(k))]
%!     [x, info] = trelvic_lasso (A, b, lambda, "Lower", lower, "Upper", upper, "Threads", 2, ...
%!                                "Tol", 1e-10, "Display", "off");
%!     best = split_qp_optimum (full (A' * A), A' * b, lambda, lower, upper);
%!     where = sprintf ("box %d, lambda %g", k, lambda);
%!     assert (info.converged && strcmp (info.reason, "tol"), where);
%!     assert (all (x >= lower & x <= upper), where);
%!     assert (info.dual <= P (best, lambda) * (1 + 1e-12), where);
%!     assert (P (best, lambda) <= info.primal * (1 + 1e-12), where);
%!     assert (info.primal - P (best, lambda) <= info.gap + 1e-12 * info.primal, where);
%!     assert (info.relgap <= 1e-10 && info.relgap == info.gap / info.primal, where);
%!     assert (x, best, 1e-5);
%!     assert (info.primal, P (x, lambda), 1e-12 * info.primal);
%!     assert (numel (info.objective), info.epochs);
%!   endfor
%! endfor

## The elastic net with penalty factors, some 0, against qp on the split
## problem with the ridge term on its diagonal: D <= P(x*) <= P(x) and x at
## the optimum, for every kind of box. Where an unpenalised coordinate has a
## side without a bound the gap closes only at the exact solution: such a
## solve may stop on the first-order measure, within Tol of the optimum.
%!test
%! w = repmat ([0; 1; 2; 0.5; 1], 4, 1)(1:18);
%! H = full (A' * A);
%! c = A' * b;
%! for k = 1:numel (patterns)
%!   [lower, upper] = box_of (patterns{k}, 18);
%!   for alpha = [0.5, 0]
%!     lambda = 1.5;
%!     ridge = lambda * (1 - alpha) * w;
%!     Pe = @(x) 0.5 * norm (A * x - b)^2 + lambda * sum (w .* (alpha * abs (x) + (1 - alpha) / 2 * x.^2));
%!     ## An unpenalised coordinate is not split: p takes its whole box, n is 0.
%!     lb = [max(lower, 0); max(-upper, 0)];
%!     ub = [max(upper, 0); max(-lower, 0)];
%!     lb(w == 0) = lower(w == 0);
%!     ub(w == 0) = upper(w == 0);
%!     lb([false(18, 1); w == 0]) = 0;
%!     ub([false(18, 1); w == 0]) = 0;
%!     start = min (max (0, lb), ub);
%!     [pn, ~, out] = qp (start, [H, -H; -H, H] + diag ([ridge; ridge]), [lambda * alpha * w - c; lambda * alpha * w + c], ...
%!                        [], [], lb, ub, struct ("MaxIter", 2000));
%!     where = sprintf ("box %d, alpha %g", k, alpha);
%!     assert (out.info == 0, where);
%!     best = pn(1:18) - pn(19:end);
%!     [x, info] = trelvic_lasso (A, b, lambda, "Lower", lower, "Upper", upper, "Alpha", alpha, ...
%!                                "PenaltyFactor", w, "Threads", 1, "Tol", 1e-10, "Display", "off");
%!     free = any (w == 0 & lower < upper & (lower == -Inf | upper == Inf));
%!     assert (all (x >= lower & x <= upper), where);
%!     assert (info.dual <= Pe (best) * (1 + 1e-12), where);
%!     assert (Pe (best) <= info.primal * (1 + 1e-12), where);
%!     assert (info.primal, Pe (x), 1e-12 * info.primal);
%!     if (free)
%!       assert (any (strcmp (info.reason, {"tol", "firstorder"})), where);
%!       assert (info.primal <= Pe (best) * (1 + 1e-9), where);
%!     else
%!       assert (strcmp (info.reason, "tol") && info.relgap <= 1e-10, where);
%!       assert (x, best, 1e-5);
%!     endif
%!   endfor
%! endfor

## With factors and the elastic net, lambda_max is the least lambda at which
## z meets every penalised coordinate's condition: the path starts at z and
## moves off it just below.
%!test
%! w = repmat ([1; 2; 0.5], 6, 1);
%! for k = [2, 5, 10]
%!   [lower, upper] = box_of (patterns{k}, 18);
%!   z = nearest_zero (lower, upper);
%!   g = A' * (b - A * z);
%!   v = max (0, max (g .* (upper > z), -g .* (lower < z)));
%!   top = max (v ./ (w .* (0.5 + 0.5 * abs (z))));
%!   [X, info] = trelvic_path (A, b, "Lower", lower, "Upper", upper, "Alpha", 0.5, "PenaltyFactor", w, ...
%!                             "Lambda", [top; 0.999 * top], "Threads", 1, "Tol", 1e-10, "Display", "off");
%!   assert (info.lambdaMax, top, 1e-12 * top);
%!   assert (full (X(:, 1)), z);
%!   assert (any (full (X(:, 2)) != z));
%! endfor

## lambda_max is the smallest lambda at which z, the box point nearest 0, is
## optimal: the path starts there, with its gap met, and the optimum moves
## off z just below it.
%!test
%! for k = 1:numel (patterns)
%!   [lower, upper] = box_of (patterns{k}, 18);
%!   z = nearest_zero (lower, upper);
%!   [X, info] = trelvic_path (A, b, "Lower", lower, "Upper", upper, "NumLambda", 6, "Threads", 2, "Display", "off");
%!   where = sprintf ("box %d", k);
%!   assert (size (X), [18, 6]);
%!   assert (issparse (X));
%!   assert (isequal (full (X(:, 1)), z), where);
%!   assert (info.epochs(1) == 0, where);
%!   assert (info.lambda(1), info.lambdaMax);
%!   assert (all (info.converged) && all (info.relgap <= 1e-6), where);
%!   assert (info.df', full (sum (X != 0)));
%!   H = full (A' * A);
%!   c = A' * b;
%!   assert (norm (split_qp_optimum (H, c, 1.001 * info.lambdaMax, lower, upper) - z, Inf) <= 1e-8, where);
%!   if (any (lower < upper))
%!     assert (norm (split_qp_optimum (H, c, 0.99 * info.lambdaMax, lower, upper) - z, Inf) > 1e-6, where);
%!   endif
%!   mid = split_qp_optimum (H, c, info.lambda(4), lower, upper);
%!   assert (norm (full (X(:, 4)) - mid, Inf) <= 1e-3, where);
%!   assert (P (X(:, 4), info.lambda(4)) - P (mid, info.lambda(4)) <= 1e-6 * P (X(:, 4), info.lambda(4)), where);
%! endfor

## With bounds around 0, lambda_max is max |A'*b|; a given sequence is used as it is.
%!test
%! [X, info] = trelvic_path (A, b, "Lambda", [3; 2; 1], "Threads", 1, "Display", "off");
%! [~, whole] = trelvic_path (A, b, "NumLambda", 3, "LambdaMinRatio", 0.5, "Display", "off");
%! assert (whole.lambdaMax, max (abs (A' * b)), 1e-12 * whole.lambdaMax);
%! assert (whole.lambda, whole.lambdaMax * [1; sqrt(0.5); 0.5], 1e-12 * whole.lambdaMax);
%! assert (info.lambda, [3; 2; 1]);
%! assert (columns (X), 3);

## The dense QP stops on its fixed-point residual, at the optimum qp finds,
## on every kind of box.
%!test
%! Q = full (A' * A) + 0.1 * eye (18);
%! c = A' * b;
%! for k = 1:numel (patterns)
%!   [lower, upper] = box_of (patterns{k}, 18);
%!   for lambda = [0, 0.7]
%!     [x, info] = trelvic_qp (Q, c, "Lambda", lambda, "Lower", lower, "Upper", upper, "ObjConst", 2, ...
%!                             "Threads", 1 + mod (k, 3), "Tol", 1e-11, "Display", "off");
%!     where = sprintf ("box %d, lambda %g", k, lambda);
%!     assert (info.converged && info.residual <= 1e-11, where);
%!     best = split_qp_optimum (Q, c, lambda, lower, upper);
%!     assert (x, best, 1e-7);
%!     assert (info.objective(end), 0.5 * x' * Q * x - c' * x + lambda * norm (x, 1) + 2, 1e-10);
%!   endfor
%! endfor

## A factor model, its columns strongly coupled (condition about 1e5), with
## no L1 term: eight workers converge, to the bits of one.
%!test
%! randn ("state", 9);
%! rand ("state", 9);
%! B = randn (120, 6);
%! Q = B * B' + diag (1e-3 * (1 + rand (120, 1)));
%! c = randn (120, 1);
%! [x8, i8] = trelvic_qp (Q, c, "Lower", -1, "Upper", 1, "Threads", 8, "Display", "off");
%! [x1, i1] = trelvic_qp (Q, c, "Lower", -1, "Upper", 1, "Threads", 1, "Display", "off");
%! assert (i8.converged && i8.residual <= 1e-8);
%! assert (typecast ([x8; i8.objective], "uint64"), typecast ([x1; i1.objective], "uint64"));
%! best = qp (zeros (120, 1), Q, -c, [], [], -ones (120, 1), ones (120, 1), struct ("MaxIter", 2000));
%! f = @(x) 0.5 * x' * Q * x - c' * x;
%! assert (f (x8) <= f (best) + 1e-9 * abs (f (best)));

## One worker: a run is fixed by the module's random state.
%!test
%! Q = full (A' * A);
%! runs = cell (2, 3);
%! for k = 1:2
%!   clear m_sp_trelvic m_trelvic;
%!   [runs{k, 1}, i1] = trelvic_lasso (A, b, 0.5, "Lower", 0, "Threads", 1, "Display", "off");
%!   [runs{k, 2}, i2] = trelvic_path (A, b, "NumLambda", 4, "Threads", 1, "Display", "off");
%!   [runs{k, 3}, i3] = trelvic_qp (Q, A' * b, "Upper", 1, "Threads", 1, "Display", "off");
%!   runs(k, :) = {[runs{k, 1}; i1.objective], [full(runs{k, 2}(:)); i2.epochs], [runs{k, 3}; i3.objective]};
%! endfor
%! for j = 1:3
%!   assert (typecast (runs{1, j}, "uint64"), typecast (runs{2, j}, "uint64"));
%! endfor

## The warm start: X0 starts the first lambda below lambda_max and every
## later one starts from the solution before, so a repeated lambda needs no
## epoch; 'NumLambda', 1 is the path's first column, z at lambda_max; a
## lambda at or above lambda_max is solved at z without an epoch, its
## working set left empty.
%!test
%! [X, info] = trelvic_path (A, b, "Lambda", [0.5; 0.5; 0.2], "X0", 5, "Threads", 1, "Display", "off");
%! assert (info.epochs(1) > 0 && info.epochs(2) == 0 && all (info.converged));
%! assert (isequal (X(:, 1), X(:, 2)));
%! best = split_qp_optimum (full (A' * A), A' * b, 0.2, -Inf (18, 1), Inf (18, 1));
%! assert (full (X(:, 3)), best, 1e-5);
%! for k = [1, 3, 8]
%!   [lower, upper] = box_of (patterns{k}, 18);
%!   [X1, one] = trelvic_path (A, b, "NumLambda", 1, "Lower", lower, "Upper", upper, "Display", "off");
%!   assert (isequal (full (X1), nearest_zero (lower, upper)) && one.lambda == one.lambdaMax && one.epochs == 0);
%!   [x, above] = trelvic_lasso (A, b, 2 * one.lambdaMax, "Lower", lower, "Upper", upper, "X0", 0.3, ...
%!                               "Display", "off");
%!   assert (isequal (x, nearest_zero (lower, upper)) && above.epochs == 0 && above.converged);
%! endfor

## lambda = 0 with a side without a bound: non-negative and plain least
## squares stop on the first-order measure, in far fewer epochs than the
## limit: one worker within Tol of the optimum here, several (whose stop
## depends on the workers' timing) within ten times Tol, since the measure
## bounds the gain of single coordinate steps and is no certificate (runs
## of this problem on 2 and 4 workers ended up to 2.3e-6 above it): such a
## solve is not converged, and a path's line counts it as not certified.
%!test
%! rand ("state", 5);
%! randn ("state", 5);
%! A3 = sprandn (2000, 500, 0.02);
%! b3 = A3 * full (max (0, sprandn (500, 1, 0.05))) + 0.01 * randn (2000, 1);
%! P0 = @(x) 0.5 * norm (A3 * x - b3)^2;
%! nonneg = lsqnonneg (full (A3), b3);
%! [x, info] = trelvic_lasso (A3, b3, 0, "Lower", 0, "Threads", 1, "Display", "off");
%! assert (any (strcmp (info.reason, {"tol", "firstorder"})) && info.converged == strcmp (info.reason, "tol"));
%! assert (info.epochs < 200);
%! assert (all (x >= 0) && P0 (x) - P0 (nonneg) <= 1e-6 * P0 (x));
%! [x, info] = trelvic_lasso (A3, b3, 0, "Threads", 2, "Display", "off");
%! assert (any (strcmp (info.reason, {"tol", "firstorder"})) && info.converged == strcmp (info.reason, "tol"));
%! assert (info.epochs < 200);
%! assert (P0 (x) - P0 (full (A3) \ b3) <= 1e-5 * P0 (x));
%! ## More free columns at lambda = 0 than a dense factor reaches: no
%! ## certificate, and the closing line says so.
%! wide = [speye(2100); 0.1 * sprandn(200, 2100, 0.002)];
%! text = evalc ("[~, info] = trelvic_path (wide, ones (2300, 1), 'Lambda', [0.5; 0], 'Threads', 1);");
%! assert (info.reason, {"tol"; "firstorder"});
%! assert (info.converged, [true; false]);
%! assert (regexp (text, ['^trelvic_path: 2 lambdas from 0.5 to 0, 1 converged, 1 not certified \(firstorder\), ' ...
%!                        '\d+ epochs, \S+ s\n$']));
%! assert (regexp (evalc ("trelvic_path (A, b, 'Lower', 0, 'Lambda', [2; 1], 'Threads', 1);"), ...
%!                 '^trelvic_path: 2 lambdas from 2 to 1, 2 converged, \d+ epochs, \S+ s\n$'));

## The one table of options: every option it holds is named in the help of
## the functions that take it.
%!test
%! text = fileread (fullfile (fileparts (which ("trelvic_lasso")), "private", "lasso_options.m"));
%! rows = regexp (text, '\n +''(\w+)'',\s+\S+,\s+@\w+,\s+''[^\n]*'',\s+(true|false)', 'tokens');
%! assert (numel (rows), 16);
%! for k = 1:numel (rows)
%!   assert (! isempty (strfind (help ("trelvic_path"), ["'", rows{k}{1}, "'"])), rows{k}{1});
%!   if (strcmp (rows{k}{2}, "false"))
%!     assert (! isempty (strfind (help ("trelvic_lasso"), ["'", rows{k}{1}, "'"])), rows{k}{1});
%!   endif
%! endfor

## The engine does not use m_sp_trelvic: a 9-input form of it on the path
## (the macOS build) limits no lambda.
%!test
%! folder = tempname ();
%! mkdir (folder);
%! unwind_protect
%!   fid = fopen (fullfile (folder, "m_sp_trelvic.m"), "w");
%!   fputs (fid, ["function varargout = m_sp_trelvic (varargin)\n", ...
%!                "  error ('MATLAB:trelvic: 9 inputs required.');\n", ...
%!                "endfunction\n"]);
%!   fclose (fid);
%!   addpath (folder);
%!   clear functions;
%!   [x9, info9] = trelvic_lasso (A, b, 0.5, "Threads", 1, "Display", "off");
%!   assert (info9.converged);
%! unwind_protect_cleanup
%!   rmpath (folder);
%!   clear functions;
%!   confirm_recursive_rmdir (false, "local");
%!   rmdir (folder, "s");
%! end_unwind_protect
%! x11 = trelvic_lasso (A, b, 0.5, "Threads", 1, "Display", "off");
%! assert (typecast (x9, "uint64"), typecast (x11, "uint64"));

## Bad input: refused with its text, before any solve (the module's random
## sequence has not moved).
%!test
%! A2 = sprandn (18, 18, 0.3) + speye (18);
%! Q = full (A' * A);
%! nan = b;
%! nan(3) = NaN;
%! cases = {
%!   @() trelvic_lasso (A, b(1:end-1), 1), "trelvic_lasso: b must be real with M elements (M = 40, the rows of A)"
%!   @() trelvic_lasso (A, [b; 1], 1), "trelvic_lasso: b must be real with M elements (M = 40, the rows of A)"
%!   @() trelvic_lasso (A', b, 1), "trelvic_lasso: b must be real with M elements (M = 18, the rows of A)"
%!   @() trelvic_lasso (A, b, 1, "At", A), "trelvic_lasso: At must be the transpose of A: sparse N-by-M with as many non-zeros"
%!   @() trelvic_lasso (A2, A2 * ones (18, 1), 1, "At", A2), "trelvic_lasso: At is not the transpose of A (v'*A*u differs from u'*At*v)"
%!   @() trelvic_lasso (A, b, 1, "At", A(end:-1:1, :)'), "trelvic_lasso: At is not the transpose of A (v'*A*u differs from u'*At*v)"
%!   @() trelvic_lasso (A, nan, 1), "trelvic_lasso: b must be finite (no NaN or Inf)"
%!   @() trelvic_lasso (A * Inf, b, 1), "trelvic_lasso: A must be finite (no NaN or Inf)"
%!   @() trelvic_lasso (A != 0, b, 1), "trelvic_lasso: A is logical; pass double(A) for a matrix of zeros and ones"
%!   @() trelvic_path (full (A != 0), b), "trelvic_path: A is logical; pass double(A) for a matrix of zeros and ones"
%!   @() trelvic_lasso (A * 1i, b, 1), "trelvic_lasso: A must be a real matrix"
%!   @() trelvic_lasso (A, b, 1, "X0", NaN), "trelvic_lasso: X0 must be finite (no NaN or Inf)"
%!   @() trelvic_lasso (A, b, 1, "Lower", NaN), "trelvic_lasso: Lower must not be NaN"
%!   @() trelvic_lasso (A, b, 1, "Lower", [0 0]), "trelvic_lasso: Lower must have 1 or N elements (N = 18)"
%!   @() trelvic_lasso (A, b, 1, "Lower", 1, "Upper", 0), "trelvic_lasso: Lower must not exceed Upper (coordinate 1: 1 > 0)"
%!   @() trelvic_lasso (A, b, 1, "Foo", 1), "trelvic_lasso: unknown option 'Foo'"
%!   @() trelvic_lasso (A, b, 1, "Tol"), "trelvic_lasso: options must come as name-value pairs or one struct"
%!   @() trelvic_lasso (A, b, 1, "Threads", 19), "trelvic_lasso: Threads (at most the columns of A) must be a whole number from 1 to 18"
%!   @() trelvic_lasso (A, b, 1, "MaxEpochs", 0), "trelvic_lasso: MaxEpochs must be a whole number from 1 to 9.0072e+15"
%!   @() trelvic_lasso (A, b, -1), "trelvic_lasso: lambda must be a number from 0 to 1.79769e+308"
%!   @() trelvic_lasso (A, b, 1, "Display", "loud"), "trelvic_lasso: Display must be 'off', 'final' or 'iter'"
%!   @() trelvic_path (A, b, "Lambda", [1; 2]), "trelvic_path: Lambda must be decreasing"
%!   @() trelvic_path (A, b, "NumLambda", 0), "trelvic_path: NumLambda must be a whole number from 1 to 1e+06"
%!   @() trelvic_lasso (A, b, 1, "Lower", Inf), "trelvic_lasso: Lower must not be Inf"
%!   @() trelvic_path (A, b, "Upper", [ones(17, 1); -Inf]), "trelvic_path: Upper must not be -Inf"
%!   @() trelvic_lasso (A * Inf, nan, 1, "Tol", -1), "trelvic_lasso: Tol must be a number from 0 to Inf"
%!   @() trelvic_path (A * Inf, nan, "LambdaMinRatio", 2), "trelvic_path: LambdaMinRatio must be a number from 2.22507e-308 to 1"
%!   @() trelvic_path (A * Inf, b, "Threads", 0), "trelvic_path: Threads (at most the columns of A) must be a whole number from 1 to 18"
%!   @() trelvic_lasso (A * Inf, nan, -1), "trelvic_lasso: lambda must be a number from 0 to 1.79769e+308"
%!   @() trelvic_qp (Q + triu (ones (18), 1), b(1:18)), "trelvic_qp: Q must be symmetric (for a Q symmetric up to rounding, pass (Q + Q')/2)"
%!   @() trelvic_qp (Q - diag (diag (Q)), b(1:18)), "trelvic_qp: Q must have a positive diagonal (Q(1,1) = 0)"
%!   @() trelvic_qp (Q, b), "trelvic_qp: c must be real with p elements (p = 18)"
%!   @() trelvic_qp (Q, b(1:18), "Lambda", -1), "trelvic_qp: Lambda must be a number from 0 to 1.79769e+308"
%!   @() trelvic_qp (Q + diag (NaN (18, 1)), b(1:18)), "trelvic_qp: Q must be finite (no NaN or Inf)"
%!   @() trelvic_qp ([], []), "trelvic_qp: Q must not be empty"
%!   @() trelvic_qp (zeros (2, 3), [1; 1]), "trelvic_qp: Q must be a real square matrix"
%!   @() trelvic_qp (Q + triu (ones (18), 1), b(1:18), "Display", "loud"), "trelvic_qp: Display must be 'off', 'final' or 'iter'"
%!   @() trelvic_qp (Q * NaN, b(1:18), "Tol", -1), "trelvic_qp: Tol must be a number from 0 to Inf"
%!   @() trelvic_lasso (A * Inf, nan, 1, "Alpha", 1.5), "trelvic_lasso: Alpha must be a number from 0 to 1"
%!   @() trelvic_path (A * Inf, nan, "Alpha", NaN), "trelvic_path: Alpha must be a number from 0 to 1"
%!   @() trelvic_path (A * Inf, nan, "Alpha", -0.1), "trelvic_path: Alpha must be a number from 0 to 1"
%!   @() trelvic_lasso (A * Inf, nan, 1, "PenaltyFactor", [-1; ones(17, 1)]), "trelvic_lasso: PenaltyFactor must not be negative"
%!   @() trelvic_path (A * Inf, nan, "PenaltyFactor", ones (17, 1)), "trelvic_path: PenaltyFactor must have N elements (N = 18)"
%!   @() trelvic_path (A * Inf, nan, "PenaltyFactor", 1), "trelvic_path: PenaltyFactor must have N elements (N = 18)"
%!   @() trelvic_lasso (A * Inf, nan, 1, "PenaltyFactor", [Inf; ones(17, 1)]), "trelvic_lasso: PenaltyFactor must be finite (no NaN or Inf)"
%!   @() trelvic_lasso (A * Inf, nan, 1, "PenaltyFactor", [NaN; ones(17, 1)]), "trelvic_lasso: PenaltyFactor must be finite (no NaN or Inf)"
%!   @() trelvic_lasso (), "trelvic_lasso: A, b and lambda are missing: call trelvic_lasso(A, b, lambda, 'Name', value, ...)"
%!   @() trelvic_lasso (A, b), "trelvic_lasso: lambda is missing: call trelvic_lasso(A, b, lambda, 'Name', value, ...)"
%!   @() trelvic_path (A), "trelvic_path: b is missing: call trelvic_path(A, b, 'Name', value, ...)"
%!   @() trelvic_lasso (A * Inf, b > 0, 1), "trelvic_lasso: b is logical; pass double(b) for a vector of zeros and ones"
%!   @() trelvic_path (A * Inf, num2cell (b)), "trelvic_path: b must be real numeric, not cell"
%!   @() trelvic_lasso (A * Inf, repmat ("b", 40, 1), 1), "trelvic_lasso: b must be real numeric, not char"
%!   @() trelvic_lasso (A, b * 1i, 1), "trelvic_lasso: b must be real with M elements (M = 40, the rows of A)"
%!   @() trelvic_lasso ({A}, b, 1), "trelvic_lasso: A must be a real matrix"
%!   @() trelvic_qp (), "trelvic_qp: Q and c are missing: call trelvic_qp(Q, c, 'Name', value, ...)"
%!   @() trelvic_qp (Q), "trelvic_qp: c is missing: call trelvic_qp(Q, c, 'Name', value, ...)"
%!   @() trelvic_qp (Q != 0, b(1:18)), "trelvic_qp: Q is logical; pass double(Q) for a matrix of zeros and ones"
%!   @() trelvic_qp ("Q", 1), "trelvic_qp: Q must be a real square matrix"
%!   @() trelvic_qp (Q * NaN, b(1:18) > 0), "trelvic_qp: c is logical; pass double(c) for a vector of zeros and ones"
%!   @() trelvic_qp (Q * NaN, num2cell (b(1:18))), "trelvic_qp: c must be real numeric, not cell"
%! };
%! clear m_sp_trelvic m_trelvic;
%! before = {trelvic_lasso(A, b, 1, "Threads", 1, "MaxEpochs", 2, "Display", "off"), ...
%!           trelvic_qp(Q, b(1:18), "Threads", 1, "MaxEpochs", 2, "Display", "off")};
%! for k = 1:rows (cases)
%!   clear m_sp_trelvic m_trelvic;
%!   try
%!     cases{k, 1} ();
%!     error ("case %d was not refused", k);
%!   catch err
%!     assert (err.message, cases{k, 2});
%!   end_try_catch
%!   after = {trelvic_lasso(A, b, 1, "Threads", 1, "MaxEpochs", 2, "Display", "off"), ...
%!            trelvic_qp(Q, b(1:18), "Threads", 1, "MaxEpochs", 2, "Display", "off")};
%!   assert (isequal (after, before), "case %d moved a module's random sequence", k);
%! endfor

## Options as one struct, names in any case; the progress lines.
%!test
%! text = evalc ("[x, info] = trelvic_lasso (A, b, 1, struct ('tol', 1e-3, 'DISPLAY', 'iter', 'threads', 1));");
%! lines = strsplit (strtrim (text), "\n");
%! assert (numel (lines) >= 2 && info.epochs > 0);
%! assert (regexp (lines{end}, '^trelvic_lasso: tol after \d+ epochs: relative gap \S+ \(Tol 0.001\), objective \S+, \S+ s$'));
%! checks = '^trelvic_lasso: epoch \d+  objective \S+  relgap \S+  \((\d+ of 18 coordinates|whole problem)\)  \S+ s$';
%! assert (all (! cellfun (@isempty, regexp (lines(1:end-1), checks))));
%! assert (! isempty (strfind (lines{end - 1}, "(whole problem)")));
%! assert (isempty (evalc ("trelvic_lasso (A, b, 1, 'Display', 'off');")));

## A Q that is not positive semidefinite, with a positive diagonal, is
## refused when the solve moves x along a direction of negative curvature.
%!test
%! for Q = {[1, 2; 2, 1], [2, 0, 3; 0, 2, 0; 3, 0, 2]}
%!   p = rows (Q{1});
%!   try
%!     trelvic_qp (Q{1}, ones (p, 1), "Display", "off");
%!     error ("an indefinite Q was solved");
%!   catch err
%!     assert (regexp (err.message, ['^trelvic_qp: Q must be positive semidefinite \(the solve moved x along ', ...
%!                                   'a direction d with d''\*Q\*d/\(d''\*d\) = -\S+\)$']));
%!   end_try_catch
%! endfor

## The dense QP's progress lines: one per epoch, then the final line.
%!test
%! Q = full (A' * A) + 0.1 * eye (18);
%! text = evalc ("[x, info] = trelvic_qp (Q, A' * b, 'Upper', 0.5, 'Display', 'iter', 'Tol', 1e-12);");
%! lines = strsplit (strtrim (text), "\n");
%! assert (numel (lines), info.epochs + 1);
%! assert (regexp (lines{end}, '^trelvic_qp: tol after \d+ epochs: residual \S+ \(Tol 1e-12\), objective \S+, \S+ s$'));
%! assert (all (! cellfun (@isempty, regexp (lines(1:end-1), '^trelvic_qp: epoch \d+  objective \S+  residual \S+  \S+ s$'))));
%! assert (numel (info.objective), info.epochs + 1);
