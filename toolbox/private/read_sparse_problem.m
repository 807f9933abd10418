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
% A cheap probe: the row and column sums of At against the column and row
% sums of A, each one pass (a product with A would cost more than the
% solve's first epochs).
if ~sums_agree(A, At, 1) || ~sums_agree(A, At, 2)
  error('trelvic:input', '%s: At is not the transpose of A (its row or column sums differ from those of A)', fname);
end
end

% The sums of A along dim against those of At along the other. Added in
% the same order, as for a transpose stored column by column, they are
% equal; added in another, they differ by roundings of the sums of |a_ij|.
function agree = sums_agree(A, At, dim)
s = full(sum(A, dim));
t = full(sum(At, 3 - dim))';
agree = isequal(s(:), t(:));
if ~agree
  bound = 1e-12 * full(sum(abs(A), dim));
  agree = all(abs(s(:) - t(:)) <= bound(:));
end
end
