function check_real_matrix(fname, A, name)
%CHECK_REAL_MATRIX  Refuses an A that is not a real numeric matrix, naming a logical one.
%   name: the argument's name in the texts, 'A' unless given.
if nargin < 3
  name = 'A';
end
refuse_logical(fname, name, A, 'matrix');
if ~isnumeric(A) || ~isreal(A) || ndims(A) ~= 2
  error('trelvic:input', '%s: %s must be a real matrix', fname, name);
end
end
