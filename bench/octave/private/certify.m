function [measure, value] = certify(form, varargin)
%CERTIFY  The benchmark's one judge of every system's results, the functions' and the peers'.
%   [relgap, primal] = certify('gap', nThread, A, At, b, x, lambda, lower, upper)
%     the relative duality gap (P - D)/P of x for
%     min P(x) = 0.5*norm(A*x - b)^2 + lambda*norm(x, 1) over the bounds,
%     D the dual at the scaled residual, as trelvic_lasso stops on it.
%   [residual, objective] = certify('residual', nThread, Q, c, x, lambda, lower, upper)
%     the relative fixed-point residual of x for the dense QP, as
%     trelvic_qp stops on it: max|r|/max(1, max|x|).
%   Bounds are [] or a value per coordinate. Each form calls the module
%   that certifies for the functions, on one line.
switch form
  case 'gap'
    [primal, dual] = m_lasso_gap(varargin{:});
    measure = 0;
    if primal ~= 0
      measure = max(primal - dual, 0) / primal;
    end
    value = primal;
  case 'residual'
    [residual, value] = m_qp_residual(varargin{:});
    measure = residual / max(1, max(abs(varargin{4})));
  otherwise
    error('certify: no form %s', form);
end
end
