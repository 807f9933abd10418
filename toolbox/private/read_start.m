function x = read_start(fname, x0, lower, upper)
%READ_START  The starting point: X0 ([] for zeros, a scalar, or N values) projected into the bounds.
n = numel(lower);
if isempty(x0)
  x0 = 0;
end
check_finite(fname, 'X0', x0);
if ~(numel(x0) == 1 || numel(x0) == n)
  error('trelvic:input', '%s: X0 must have 1 or N elements (N = %d)', fname, n);
end
x = min(max(double(full(x0(:))) .* ones(n, 1), lower), upper);
end
