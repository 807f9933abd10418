function run_part(part, opts)
%RUN_PART  One part of the benchmarks inside Octave or MATLAB, with the toolbox on the path (bench/run.sh calls it).
%   run_part(part, opts); opts.problems is the folder of bench/problems.py's
%   files, the other fields are those of the part's own help:
%   'functions'     trelvic_path, trelvic_lasso and trelvic_qp against
%                   their peers (private/functions_part.m)
%   'cv'            trelvic_cv against cv.glmnet (private/cv_part.m)
%   'small'         trelvic_path and trelvic_cv on small and medium
%                   problems: the default 'Threads', one worker and
%                   glmnet in rounds (private/small_part.m)
%   'agreement'     trelvic_path beside glmnet, case by case
%                   (private/agreement_part.m)
%   'cv_agreement'  trelvic_cv beside cv.glmnet with glmnet's folds
%                   (private/cv_agreement_part.m)
%   'epochs'        the modules' epochs inside the host (private/epochs_part.m)
%   'dorvel_solve'  dorvel_solve over the bare modules
%                   (private/dorvel_solve_part.m)
%   'profile'       where trelvic_path's time goes (private/profile_part.m)
%   Every system's results are judged by private/certify.m; the peers run
%   as external programs (bench/peers.py, bench/glmnet.R).
switch part
  case 'functions'
    functions_part(opts);
  case 'cv'
    cv_part(opts);
  case 'small'
    small_part(opts);
  case 'agreement'
    agreement_part(opts);
  case 'cv_agreement'
    cv_agreement_part(opts);
  case 'epochs'
    epochs_part(opts);
  case 'dorvel_solve'
    dorvel_solve_part(opts);
  case 'profile'
    profile_part(opts);
  otherwise
    error('run_part: no part %s', part);
end
end
