function certify_peer(dir, lower)
% The worst relative duality gap of glmnet's columns, by the gap the
% functions stop on (m_lasso_gap).
load(fullfile(dir, 'problem.bin'));
lam = load(fullfile(dir, sprintf('lambda_%g.txt', lower)));
n = size(A, 2);
fid = fopen(fullfile(dir, sprintf('glmnet_%g.bin', lower)), 'r');
B = reshape(fread(fid, Inf, 'double'), n, []);
fclose(fid);
At = A';
lo = [];
if lower == 0
  lo = zeros(n, 1);
end
worst = 0;
for k = 1:numel(lam)
  [p, d] = m_lasso_gap(8, A, At, b, B(:, k), lam(k), lo, []);
  worst = max(worst, (p - d) / p);
end
fprintf('glmnet lower %g: worst relgap %.3g\n', lower, worst);
end
