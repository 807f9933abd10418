function folds = held_out_folds(prob, foldId)
%HELD_OUT_FOLDS  Each fold's fitting rows for the judge: the rows outside fold k (A, At, b), and share, their part of all rows, by which a fold's fit scales lambda.
m = numel(prob.b);
folds = struct('A', {}, 'At', {}, 'b', {}, 'share', {});
for k = 1:max(foldId)
  kept = foldId ~= k;
  folds(k).A = prob.A(kept, :);
  folds(k).At = folds(k).A';
  folds(k).b = prob.b(kept);
  folds(k).share = nnz(kept) / m;
end
end
