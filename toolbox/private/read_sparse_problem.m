function prob = read_sparse_problem(fname, A, b, opts)
%READ_SPARSE_PROBLEM  A (sparse M-by-N, a full one converted), its transpose, b and the box, checked.
%   The checks that read all of A (its values finite; At, when given, its
%   transpose) run in m_check_pair on the machine's cores: in Octave a sparse
%   product runs on one, and would cost more than a fast solve.
check_real_matrix(fname, A);
A = sparse(double(A));
[m, n] = size(A);
if ~isnumeric(b) || ~isreal(b) || numel(b) ~= m
  error('trelvic:input', '%s: b must be real with M elements (M = %d, the rows of A)', fname, m);
end
check_finite(fname, 'b', b);
prob.A = A;
[prob.At, given] = transpose_of(fname, A, opts.At);
[finite, transposed] = m_check_pair(read_threads(fname, [], Inf, ''), A, prob.At);
if ~finite
  error('trelvic:input', '%s: A must be finite (no NaN or Inf)', fname);
end
if given && ~transposed
  error('trelvic:input', '%s: At is not the transpose of A (v''*A*u differs from u''*At*v)', fname);
end
prob.b = double(full(b(:)));
[prob.lower, prob.upper] = read_bounds(fname, opts, n);
prob.z = min(max(0, prob.lower), prob.upper);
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
