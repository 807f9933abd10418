function check_finite(fname, name, v)
%CHECK_FINITE  Refuses a real numeric array holding NaN or Inf, or anything else.
%   A sparse array is screened by its column sums, one fast pass, and its
%   entries are looked at one by one only when a sum is not finite.
if ~isnumeric(v) || ~isreal(v)
  error('trelvic:input', '%s: %s must be real numeric', fname, name);
end
if issparse(v)
  finite = all(isfinite(full(sum(v, 1)))) || all(isfinite(nonzeros(v)));
else
  finite = all(isfinite(v(:)));
end
if ~finite
  error('trelvic:input', '%s: %s must be finite (no NaN or Inf)', fname, name);
end
end
