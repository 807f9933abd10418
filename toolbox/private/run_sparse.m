function [x, history] = run_sparse(form, nThread, A, At, b, lambda, x, lower, upper, epochs)
%RUN_SPARSE  epochs epochs of m_sp_trelvic from x, in the call form this build has, console captured.
if form == 11
  [x, history] = call_quietly('m_sp_trelvic', nThread, A, At, b, 0, lambda, x, lower, upper, epochs, -Inf);
else
  [x, history] = call_quietly('m_sp_trelvic', nThread, A, At, b, x, lower, upper, epochs, -Inf);
end
end
