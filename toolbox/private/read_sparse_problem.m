function prob = read_sparse_problem(fname, A, b, At)
%READ_SPARSE_PROBLEM  A (sparse M-by-N, a full one converted), its transpose and b, checked.
%   A's class and shape are the caller's to check first, with the options;
%   here At's class and shape, b, then the checks that read all of A (its
%   values finite; At, when given, its transpose), which run in m_check_pair
%   on the machine's cores: in Octave a sparse product runs on one, and would
%   cost more than a fast solve.
A = sparse(double(A));
m = size(A, 1);
prob.A = A;
[prob.At, given] = transpose_of(fname, A, At);
prob.b = read_vector(fname, 'b', b, m, sprintf('M elements (M = %d, the rows of A)', m));
[finite, transposed] = m_check_pair(read_threads(fname, [], Inf, ''), A, prob.At);
if ~finite
  error('trelvic:input', '%s: A must be finite (no NaN or Inf)', fname);
end
if given && ~transposed
  error('trelvic:input', '%s: At is not the transpose of A (v''*A*u differs from u''*At*v)', fname);
end
end

function [At, given] = transpose_of(fname, A, At)
given = ~isempty(At);
if ~given
  At = A';
  return
end
[m, n] = size(A);
if ~issparse(At) || ~isreal(At) || ~isa(At, 'double') || any(size(At) ~= [n, m]) || nnz(At) ~= nnz(A)
  error('trelvic:input', '%s: At must be the transpose of A: sparse N-by-M with as many non-zeros', fname);
end
end
