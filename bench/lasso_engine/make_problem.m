function make_problem(out, m, n, perRow, seed)
% A with perRow Gaussian entries in each row at random columns, b from a 5%-sparse truth plus noise.
randn('state', seed); rand('state', seed);
rows = reshape(repmat(1:m, perRow, 1), [], 1);
cols = randi(n, m * perRow, 1);
A = sparse(rows, cols, randn(m * perRow, 1), m, n);
truth = zeros(n, 1);
support = randperm(n, floor(n / 20));
truth(support) = randn(numel(support), 1);
b = A * truth + 0.1 * randn(m, 1);
[i, j, v] = find(A);
fid = fopen(fullfile(out, 'A.bin'), 'w'); fwrite(fid, [m; n; numel(v)], 'double'); fwrite(fid, [i; j; v], 'double'); fclose(fid);
fid = fopen(fullfile(out, 'b.bin'), 'w'); fwrite(fid, b, 'double'); fclose(fid);
save('-binary', fullfile(out, 'problem.bin'), 'A', 'b');
end
