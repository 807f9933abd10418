function [lower, upper] = read_bounds(fname, opts, n)
%READ_BOUNDS  Lower and Upper as n-by-1 columns: a scalar or n values each, +-Inf allowed.
lower = bound_column(fname, 'Lower', opts.Lower, n);
upper = bound_column(fname, 'Upper', opts.Upper, n);
crossed = find(lower > upper, 1);
if ~isempty(crossed)
  error('trelvic:input', '%s: Lower must not exceed Upper (coordinate %d: %g > %g)', ...
        fname, crossed, lower(crossed), upper(crossed));
end
end

function v = bound_column(fname, name, v, n)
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
  v = repmat(v, n, 1);
end
end
