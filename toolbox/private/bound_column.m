function v = bound_column(fname, name, v, n)
%BOUND_COLUMN  A bound as an n-by-1 column: a scalar or n real values, +-Inf allowed, NaN refused.
if ~isnumeric(v) || ~isreal(v)
  error('trelvic:input', '%s: %s must be real numeric', fname, name);
end
if ~(numel(v) == 1 || numel(v) == n)
  error('trelvic:input', '%s: %s must have 1 or N elements (N = %d)', fname, name, n);
end
v = double(full(v(:)));
if any(isnan(v))
  error('trelvic:input', '%s: %s must not be NaN', fname, name);
end
if numel(v) == 1
  v = v(ones(n, 1));
end
end
