function v = read_scalar(fname, name, v, lo, hi, whole)
%READ_SCALAR  A real number in [lo, hi] (an integer when whole is true).
if ~isnumeric(v) || ~isreal(v) || numel(v) ~= 1 || isnan(v) || v < lo || v > hi || (whole && v ~= fix(v))
  if whole
    what = 'a whole number';
  else
    what = 'a number';
  end
  error('trelvic:input', '%s: %s must be %s from %g to %g', fname, name, what, lo, hi);
end
v = double(full(v));
end
