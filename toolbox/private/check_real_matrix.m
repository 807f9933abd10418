function check_real_matrix(fname, A)
%CHECK_REAL_MATRIX  Refuses an A that is not a real numeric matrix, naming a logical one.
if islogical(A)
  error('trelvic:input', '%s: A is logical; pass double(A) for a matrix of zeros and ones', fname);
end
if ~isnumeric(A) || ~isreal(A) || ndims(A) ~= 2
  error('trelvic:input', '%s: A must be a real matrix', fname);
end
end
