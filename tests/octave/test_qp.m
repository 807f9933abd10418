## trelvic_qp on the families that coordinate descent alone does not
## finish, against Octave's qp: a factor model F*F' + 1e-3*I, W = G'*G/m +
## 0.01*I, and the rank-deficient v*v' + 1e-8*I in bounded boxes, with every
## kind of box and lambda 0 and above 0; the same bits every run and with
## any number of workers; rays of unbounded descent; a stop that the scale
## of x cannot meet.

%!function [lower, upper] = box_of (kind, p)
%!  switch (kind)
%!    case "none"
%!      lower = -Inf (p, 1); upper = Inf (p, 1);
%!    case "lower"
%!      lower = zeros (p, 1); upper = Inf (p, 1);
%!    case "upper"
%!      lower = -Inf (p, 1); upper = ones (p, 1);
%!    case "both"
%!      lower = -ones (p, 1); upper = ones (p, 1);
%!    case "mixed"
%!      lower = repmat ([-Inf; 0; -1; 0.2; -Inf], p / 5, 1);
%!      upper = repmat ([Inf; Inf; 1; 0.9; 0.5], p / 5, 1);
%!    case "mixed bounded"
%!      lower = repmat ([-1; 0; -0.5; 0.2], p / 4, 1);
%!      upper = repmat ([1; 2; 0.5; 0.9], p / 4, 1);
%!  endswitch
%!endfunction

%!function f = objective (Q, c, lambda, x)
%!  f = 0.5 * x' * Q * x - c' * x + lambda * norm (x, 1);
%!endfunction

%!shared families
%! randn ("state", 11);
%! p = 40;
%! F = randn (p, 4);
%! G = randn (2 * p, p);
%! v = randn (p, 1);
%! factors = F * F' + 1e-3 * eye (p);
%! gram = G' * G / (2 * p) + 0.01 * eye (p);
%! rankOne = v * v' + 1e-8 * eye (p);
%! families = {"F", factors, {"none", "lower", "upper", "both", "mixed"};
%!             "W", gram, {"none", "lower", "upper", "both", "mixed"};
%!             "R", rankOne, {"both", "mixed bounded"}};

## Each family, box and lambda: converged, in the box, at qp's optimum.
%!test
%! randn ("state", 12);
%! for f = 1:rows (families)
%!   Q = families{f, 2};
%!   p = rows (Q);
%!   c = randn (p, 1);
%!   for kind = families{f, 3}
%!     [lower, upper] = box_of (kind{1}, p);
%!     for lambda = [0, 0.3 * max(abs (c))]
%!       [x, info] = trelvic_qp (Q, c, "Lambda", lambda, "Lower", lower, "Upper", upper, "Threads", 2, ...
%!                               "Display", "off");
%!       where = sprintf ("%s, box %s, lambda %g", families{f, 1}, kind{1}, lambda);
%!       assert (info.converged && strcmp (info.reason, "tol") && info.residual <= 1e-8, where);
%!       assert (all (x >= lower & x <= upper), where);
%!       best = qp_optimum (Q, c, lambda, lower, upper);
%!       fBest = objective (Q, c, lambda, best);
%!       assert (objective (Q, c, lambda, x) <= fBest + 1e-10 * abs (fBest), where);
%!       assert (norm (x - best, Inf) <= 1e-6 * max (1, norm (best, Inf)), where);
%!     endfor
%!   endfor
%! endfor

## One worker gives the same bits every run, and so does any other number:
## through the sweeps, the gathered small set and the Newton phase.
%!test
%! randn ("state", 13);
%! Q = families{1, 2};
%! c = randn (rows (Q), 1);
%! [lower, upper] = box_of ("mixed", rows (Q));
%! run = @(threads) trelvic_qp (Q, c, "Lambda", 0.2, "Lower", lower, "Upper", upper, "Threads", threads, ...
%!                             "Display", "off");
%! [x1, i1] = run (1);
%! for threads = [1, 3, 8]
%!   [x, info] = run (threads);
%!   assert (typecast ([x; info.objective; info.residual], "uint64"), ...
%!           typecast ([x1; i1.objective; i1.residual], "uint64"));
%! endfor

## A ray x + t*d that no bound stops, Q*d = 0 and c'*d > lambda*norm(d, 1):
## 'unbounded', not converged (Q = [1 1; 1 1], c = [1; -1], lambda = 0.5
## once stopped on 'tol' at x = [9999.5; -10000]); the same Q in a box, or
## with c'*d = lambda*norm(d, 1), converges.
%!test
%! cases = {[1, 1; 1, 1], [1; -1], 0.5, -Inf, Inf, "unbounded";
%!          [1, 1; 1, 1], [1; -1], 0.5, -10, 10, "tol";
%!          [1, 1; 1, 1], [1; -1], 1, -Inf, Inf, "tol";
%!          [1, -1; -1, 1], [1; 1], 0, 0, Inf, "unbounded";
%!          [1, -1; -1, 1], [1; -1], 0, 0, Inf, "tol"};
%! for k = 1:rows (cases)
%!   [x, info] = trelvic_qp (cases{k, 1:2}, "Lambda", cases{k, 3}, "Lower", cases{k, 4}, "Upper", cases{k, 5}, ...
%!                           "Display", "off");
%!   assert (info.reason, cases{k, 6});
%!   assert (info.converged, strcmp (cases{k, 6}, "tol"));
%!   assert (all (isfinite (x)) && info.epochs < 100);
%! endfor

## v*v' + 1e-8*I with some coordinates free on one side or both: the answer
## lies far out (|x| ~ 1e8), where the residual once met Tol at an objective
## far above a feasible point's. Now the point qp reaches in 5000
## iterations (its limit, on this problem) is no lower.
%!test
%! randn ("state", 14);
%! Q = families{3, 2};
%! c = randn (rows (Q), 1);
%! [lower, upper] = box_of ("mixed", rows (Q));
%! [x, info] = trelvic_qp (Q, c, "Lower", lower, "Upper", upper, "Display", "off");
%! assert (info.converged && norm (x, Inf) > 1e7);
%! other = qp (min (max (0, lower), upper), Q, -c, [], [], lower, upper, struct ("MaxIter", 5000));
%! assert (objective (Q, c, 0, x) <= objective (Q, c, 0, other));

## The problem in x/s for s = 2^20 and 2^-20 (Q*s^2, c*s, lambda*s, the
## bounds over s): the same epochs and residual, x over s to the bit. The
## size of x cannot meet the stop.
%!test
%! randn ("state", 15);
%! Q = families{1, 2};
%! c = randn (rows (Q), 1);
%! [lower, upper] = box_of ("mixed", rows (Q));
%! [x, info] = trelvic_qp (Q, c, "Lambda", 0.3, "Lower", lower, "Upper", upper, "Display", "off");
%! for s = [2^20, 2^-20]
%!   [xs, scaled] = trelvic_qp (Q * s^2, c * s, "Lambda", 0.3 * s, "Lower", lower / s, "Upper", upper / s, ...
%!                              "Display", "off");
%!   assert ([scaled.epochs, scaled.residual], [info.epochs, info.residual]);
%!   assert (xs * s, x);
%! endfor
