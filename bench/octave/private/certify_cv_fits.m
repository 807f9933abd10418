function stats = certify_cv_fits(prob, folds, out, lambda, bounds, tol, threads)
%CERTIFY_CV_FITS  cv.glmnet's fits as bench/glmnet.R wrote them (its task fits), each column judged on its own rows.
%   stats = certify_cv_fits(prob, folds, out, lambda, bounds, tol, threads):
%   the fit on all rows (<out>.all) at lambda, and each fold's fit without
%   its rows (<out>.fold<k>) at lambda times the share of rows it keeps
%   (folds from held_out_folds), every column by column_gaps. stats: fits,
%   certified (relative gap <= tol), maxRelgap, judged (the same), ok (all
%   certified), refitApart (how far the fold fits made again predict from
%   cv.glmnet's own held-out predictions).
n = size(prob.A, 2);
relgap = column_gaps(prob, problem_files('columns', [out '.all'], n), lambda, bounds, threads);
for k = 1:numel(folds)
  X = problem_files('columns', sprintf('%s.fold%d', out, k), n);
  relgap = [relgap; column_gaps(folds(k), X, lambda * folds(k).share, bounds, threads)];
end
info = load([out '.info']);
stats = struct('fits', numel(lambda) * (numel(folds) + 1), 'certified', nnz(relgap <= tol), ...
               'maxRelgap', max(relgap), 'judged', max(relgap));
stats.ok = stats.certified == stats.fits;
stats.refitApart = info(3);
end
