## x = qp_optimum (H, c, lambda, lower, upper): the minimum of
## 0.5*x'*H*x - c'*x + lambda*norm (x, 1) over the box, by Octave's qp; with
## lambda > 0 as a QP in (p, n), x = p - n, p in [max(l,0), max(u,0)] and
## n in [max(-u,0), max(-l,0)].
function x = qp_optimum (H, c, lambda, lower, upper)
  n = rows (H);
  options = struct ("MaxIter", 5000);
  if (lambda == 0)
    [x, ~, info] = qp (min (max (0, lower), upper), H, -c, [], [], lower, upper, options);
  else
    lb = [max(lower, 0); max(-upper, 0)];
    ub = [max(upper, 0); max(-lower, 0)];
    [pn, ~, info] = qp (lb, [H, -H; -H, H], [lambda - c; lambda + c], [], [], lb, ub, options);
    x = pn(1:n) - pn(n+1:end);
  endif
  assert (info.info, 0);
endfunction
