function check_finite(fname, name, v)
%CHECK_FINITE  Refuses a real numeric array holding NaN or Inf, or anything else.
if ~isnumeric(v) || ~isreal(v)
  error('trelvic:input', '%s: %s must be real numeric', fname, name);
end
if ~all_finite(v)
  error('trelvic:input', '%s: %s must be finite (no NaN or Inf)', fname, name);
end
end

% A sum is NaN or Inf when any of its terms is, and for finite terms only
% when it overflows: then each value is looked at. The sum reads the values
% in place, where nonzeros copies them out first (1 s for 2e7 values here).
function ok = all_finite(v)
if issparse(v)
  total = full(sum(sum(v)));
else
  total = sum(v(:));
end
ok = isfinite(total) || all(isfinite(nonzeros(v)));
end
