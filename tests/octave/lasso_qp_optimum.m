## min 0.5*|b - A*x - c|^2 + sum_j (l1_j*|x_j| + l2_j/2*x_j^2) over the box
## (c = 0 without an intercept), by qp over (p, n, c) with x = p - n: p in
## [max(l,0), max(u,0)], n in [max(-u,0), max(-l,0)], c free. A coordinate
## without an L1 term is not split: p takes its whole box, n is held at 0.
## Without penalties and bounds it is least squares, by backslash (qp would
## refuse a nearly singular Hessian). An empty column takes no part: its
## coordinate rests at the box point nearest 0, where its penalty is least.
function [x, c] = lasso_qp_optimum (A, b, l1, l2, lower, upper, intercept)
  empty = full (sum (abs (A), 1))' == 0;
  if (any (empty))
    x = min (max (0, lower), upper);
    [x(! empty), c] = lasso_qp_optimum (A(:, ! empty), b, l1(! empty), l2(! empty), lower(! empty), ...
                                        upper(! empty), intercept);
    return;
  end
  [m, n] = size (A);
  if (all (l1 == 0 & l2 == 0 & lower == -Inf & upper == Inf))
    y = [full(A), ones(m, intercept)] \ b;
    x = y(1:n);
    c = 0;
    if (intercept)
      c = y(end);
    end
    return;
  end
  B = [full(A), -full(A), ones(m, intercept)];
  lb = [max(lower, 0); max(-upper, 0); -Inf(intercept, 1)];
  ub = [max(upper, 0); max(-lower, 0); Inf(intercept, 1)];
  whole = [l1 == 0; false(n + intercept, 1)];
  unused = [false(n, 1); l1 == 0; false(intercept, 1)];
  lb(whole) = lower(l1 == 0);
  ub(whole) = upper(l1 == 0);
  lb(unused) = 0;
  ub(unused) = 0;
  H = B' * B + diag ([l2; l2; zeros(intercept, 1)]);
  q = [l1; l1; zeros(intercept, 1)] - B' * b;
  start = min (max (0, lb), ub);
  [y, ~, out] = qp (start, H, q, [], [], lb, ub, struct ("MaxIter", 5000));
  assert (out.info, 0);
  x = y(1:n) - y(n+1:2*n);
  c = 0;
  if (intercept)
    c = y(end);
  end
end
