function relgap = column_gaps(prob, X, lambda, bounds, threads)
%COLUMN_GAPS  The relative duality gap of each column of a path at its lambda, by the benchmark's one judge.
%   relgap = column_gaps(prob, X, lambda, bounds, threads): prob.A, prob.At
%   and prob.b the problem, column j of X its solution at lambda(j), bounds
%   {lower, upper} as certify takes them, threads the judge's workers. A
%   column missing (a path stopped early) counts as Inf: not certified.
relgap = Inf(numel(lambda), 1);
for j = 1:min(numel(lambda), size(X, 2))
  relgap(j) = certify('gap', threads, prob.A, prob.At, prob.b, full(X(:, j)), lambda(j), bounds{:});
end
end
