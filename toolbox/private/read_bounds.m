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
