function prob = read_sparse_problem(fname, A, b, opts)
%READ_SPARSE_PROBLEM  A (sparse M-by-N, a full one converted), its transpose, b and the box, checked.
if ~isnumeric(A) || ~isreal(A) || ndims(A) ~= 2
  error('trelvic:input', '%s: A must be a real matrix', fname);
end
A = sparse(double(A));
[m, n] = size(A);
check_finite(fname, 'A', A);
if ~isnumeric(b) || ~isreal(b) || numel(b) ~= m
  error('trelvic:input', '%s: b must be real with M elements (M = %d, the rows of A)', fname, m);
end
check_finite(fname, 'b', b);
prob.A = A;
prob.At = read_transpose(fname, A, opts.At);
prob.b = double(full(b(:)));
[prob.lower, prob.upper] = read_bounds(fname, opts, n);
prob.z = min(max(0, prob.lower), prob.upper);
end

function At = read_transpose(fname, A, At)
if isempty(At)
  At = A';
  return
end
[m, n] = size(A);
if ~issparse(At) || ~isreal(At) || ~isa(At, 'double') || any(size(At) ~= [n, m]) || nnz(At) ~= nnz(A)
  error('trelvic:input', '%s: At must be the transpose of A: sparse N-by-M with as many non-zeros', fname);
end
% One probe: At*v against A'*v (a product that does not form A') for a
% fixed v, which leaves the random state alone. The largest |A_ij| from the
% largest and smallest entries, which read A in place (nonzeros copies it).
v = sin(1:m)';
w = A' * v;
largest = max(full(max(max(A))), -full(min(min(A))));
if norm(At * v - w, Inf) > 1e-10 * max(norm(w, Inf), 1) * max(1, largest)
  error('trelvic:input', '%s: At is not the transpose of A (At*v differs from (v''*A)'')', fname);
end
end
