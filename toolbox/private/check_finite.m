function check_finite(fname, name, v)
%CHECK_FINITE  Refuses a real numeric array holding NaN or Inf, or anything else.
if ~isnumeric(v) || ~isreal(v)
  error('trelvic:input', '%s: %s must be real numeric', fname, name);
end
if ~all(isfinite(nonzeros(v)))
  error('trelvic:input', '%s: %s must be finite (no NaN or Inf)', fname, name);
end
end
