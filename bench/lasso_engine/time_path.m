function time_path(dir, ratio, workers)
% trelvic_path, 50 lambdas log-spaced to ratio*lambda_max, free and x >= 0,
% best of 3 at each worker count; writes the sequences for the peer.
load(fullfile(dir, 'problem.bin'));
for lower = [-Inf, 0]
  for t = workers
    best = Inf;
    for rep = 1:3
      tic;
      [~, info] = trelvic_path(A, b, 'NumLambda', 50, 'LambdaMinRatio', ratio, 'Lower', lower, 'Threads', t, ...
                               'Display', 'off');
      best = min(best, toc);
    end
    fprintf('trelvic_path lower %g, %d workers: %.3f s, %d epochs, worst relgap %.2g, all converged %d\n', ...
            lower, t, best, sum(info.epochs), max(info.relgap), all(info.converged));
  end
  fid = fopen(fullfile(dir, sprintf('lambda_%g.txt', lower)), 'w');
  fprintf(fid, '%.17g\n', info.lambda);
  fclose(fid);
end
end
