# cv.glmnet as the peer of trelvic_cv, run by cv_bench.m as an external
# program on one problem of functions_problems.py, with the folds and the
# lambda grid that trelvic_cv is given, at one thresh.
#   Rscript cv_bench_glmnet.R <problem> <lambdas> <foldid> <lower> <thresh> <task> <out>
# <lambdas>: a float64 file of the grid on trelvic_cv's scale
# (0.5*||Ax - b||^2 + lambda*||x||_1 on all rows); glmnet's loss is 1/M of
# that, so it is given lambda/M, and each fold of n rows, whose loss glmnet
# divides by n, then solves ours at lambda*n/M, as trelvic_cv does.
# <foldid>: a float64 file of M fold numbers 1..K. <lower>: -Inf or 0.
# Both tasks time one cv.glmnet call (the whole fit, then the folds one
# after another) and write <out>.times, <out>.info ("passes 1"), and its
# curve: <out>.cvm, <out>.cvsd (float64 per lambda) and <out>.chosen (the
# places of lambda.min and lambda.1se in the grid).
# task "time": that alone.
# task "fits": the call with keep = TRUE, then the fits it made, for
# cv_bench.m to certify: the fit on all rows (<out>.all.*) and each fold's
# fit without its rows (<out>.fold<k>.*), columns as the problems are
# written (.colptr, .rowind, .values). cv.glmnet does not return its fold
# fits, so each is made again by the same glmnet call on the same rows;
# <out>.info then also holds the largest difference between their
# predictions of the held-out rows and cv.glmnet's own (fit.preval), which
# is 0 when they are the fits it made.
suppressMessages(library(glmnet))
# The shared readers and writer, from this script's folder.
here <- dirname(sub("^--file=", "", grep("^--file=", commandArgs(trailingOnly = FALSE), value = TRUE)[1]))
source(file.path(here, "problem_files.R"))

args <- commandArgs(trailingOnly = TRUE)
if (length(args) != 7) stop("usage: cv_bench_glmnet.R problem lambdas foldid lower thresh task out")
problem <- args[1]
lower <- as.numeric(args[4])
thresh <- as.numeric(args[5])
task <- args[6]
out <- args[7]
if (!(task %in% c("time", "fits"))) stop("cv_bench_glmnet.R: task is time or fits")

prob <- read_problem(problem)
A <- prob$A
b <- prob$b
m <- nrow(A)
lambda <- read_doubles(args[2]) / m
foldid <- as.integer(read_doubles(args[3]))

# The whole grid on every fit, whatever the deviance does.
glmnet.control(fdev = 0, devmax = 1)
fit_rows <- function(rows) {
  glmnet(A[rows, , drop = FALSE], b[rows], family = "gaussian", lambda = lambda, standardize = FALSE,
         intercept = FALSE, lower.limits = lower, thresh = thresh, maxit = 100000000)
}

keep <- task == "fits"
started <- proc.time()[["elapsed"]]
cv <- cv.glmnet(A, b, family = "gaussian", lambda = lambda, foldid = foldid, standardize = FALSE,
                intercept = FALSE, lower.limits = lower, thresh = thresh, maxit = 100000000, keep = keep)
elapsed <- proc.time()[["elapsed"]] - started
if (length(cv$lambda) != length(lambda)) stop("cv.glmnet did not fit the whole grid")

writeLines(sprintf("%.6f", elapsed), paste0(out, ".times"))
writeBin(as.double(cv$cvm), paste0(out, ".cvm"), endian = "little")
writeBin(as.double(cv$cvsd), paste0(out, ".cvsd"), endian = "little")
writeLines(sprintf("%d", c(match(cv$lambda.min, cv$lambda), match(cv$lambda.1se, cv$lambda))),
           paste0(out, ".chosen"))
apart <- 0
if (keep) {
  write_columns(cv$glmnet.fit$beta, paste0(out, ".all"))
  for (k in seq_len(max(foldid))) {
    held <- foldid == k
    fit <- fit_rows(!held)
    write_columns(fit$beta, sprintf("%s.fold%d", out, k))
    predicted <- as.matrix(A[held, , drop = FALSE] %*% fit$beta)
    apart <- max(apart, abs(predicted - cv$fit.preval[held, ]))
  }
}
writeLines(sprintf("%d 1 %.3e", sum(cv$glmnet.fit$npasses), apart), paste0(out, ".info"))
