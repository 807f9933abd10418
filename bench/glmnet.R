# R's glmnet as the peer of the Lasso functions, run by the Octave runner
# (bench/octave/) as an external program on a problem of bench/problems.py;
# the runner certifies what it writes with the same code as the functions'
# own results. Every file is raw little-endian: float64 arrays, and columns
# of coefficients as the problems' files hold A (.colptr and .rowind int32,
# 0-based rows; .values float64).
#
# glmnet divides its loss by the rows: it is given lambda/M for lambda on the
# functions' scale (0.5*||Ax - b||^2 + lambda*||x||_1), and each fold of n rows
# of cv.glmnet then solves the functions' problem at lambda*n/M, as trelvic_cv
# does. glmnet.control(fdev = 0, devmax = 1): the whole grid on every fit,
# whatever the deviance does.
#
#   Rscript glmnet.R path <problem> <lambdas> <lower> <thresh> <repeats> <budget> <out>
#     timed glmnet paths (x free, or x >= 0 for lower 0) on one thread, the
#     glmnet call alone, <repeats> times or fewer once they have taken
#     <budget> seconds, after an untimed call at the grid's first two
#     values (or its one). Writes <out>.times (a time a line), <out>.info ("passes 1")
#     and the last run's columns.
#   Rscript glmnet.R cv <problem> <lambdas> <foldid> <lower> <thresh> <task> <out>
#     one timed cv.glmnet call on the folds given (M fold numbers 1..K),
#     after an untimed glmnet call at the grid's first two values,
#     writing <out>.times, <out>.info ("passes 1 apart") and its curve:
#     <out>.cvm, <out>.cvsd (float64 per lambda), <out>.chosen (the places of
#     lambda.min and lambda.1se). Task "fits" also keeps the fits, for the
#     runner to certify: the fit on all rows (<out>.all.*) and each fold's
#     fit without its rows (<out>.fold<k>.*). cv.glmnet does not return its
#     fold fits, so each is made again by the same glmnet call on the same
#     rows; "apart" is the largest difference between their predictions of
#     the held-out rows and cv.glmnet's own (fit.preval), 0 when they are the
#     fits it made.
#   Rscript glmnet.R agreement <problem> <cases> <cases' prefix>
#     glmnet on A of the problem for each case k of <cases>, from
#     <prefix><k>.b, .lambda (trelvic_path's sequence), .w (penalty factors,
#     summing to N already, so that glmnet's rescaling leaves them) and .flags
#     (alpha, intercept, standardize, lower, upper), solved far below the
#     rounding of the coefficients; writes <prefix><k>.coef, the intercept
#     first, one column per lambda. Prints glmnet's version.
#   Rscript glmnet.R cv_folds <problem> <prefix>
#     cv.glmnet with folds dealt its own way from a fixed seed, on A of the
#     problem with its columns scaled by <prefix>.scales, b = <prefix>.b,
#     lambda = <prefix>.lambda, intercept and standardize from
#     <prefix>.switches; writes <prefix>.foldid, .cvm, .cvsd and .chosen.
suppressMessages(library(glmnet))

read_doubles <- function(file) readBin(file, "double", n = file.size(file) / 8, endian = "little")
read_ints <- function(file) readBin(file, "integer", n = file.size(file) / 4, size = 4, endian = "little")
write_doubles <- function(v, file) writeBin(as.double(v), file, endian = "little")

# The "key value" lines of <problem>.txt.
read_header <- function(problem) {
  lines <- readLines(paste0(problem, ".txt"))
  setNames(sub("^[^ ]* ", "", lines), sub(" .*", "", lines))
}

# A (a dgCMatrix, or a plain matrix for a problem whose data come dense:
# "layout dense" in its header) and b of a problem of stored columns.
read_problem <- function(problem) {
  header <- read_header(problem)
  A <- new("dgCMatrix", i = read_ints(paste0(problem, ".rowind")), p = read_ints(paste0(problem, ".colptr")),
           x = read_doubles(paste0(problem, ".values")),
           Dim = c(as.integer(header[["rows"]]), as.integer(header[["cols"]])))
  if (identical(unname(header["layout"]), "dense")) A <- as.matrix(A)
  list(A = A, b = read_doubles(paste0(problem, ".b")))
}

# Wall-clock seconds, to the microsecond (proc.time's are milliseconds,
# coarse for the small problems).
now <- function() as.numeric(Sys.time())

# An untimed glmnet call on the first two values of the grid (or its one
# value), so that a timed call does not carry what a first call in a
# process costs (methods found, code loaded): ours are timed warm too.
warm_up <- function(A, b, lambda, lower) {
  invisible(glmnet(A, b, family = "gaussian", lambda = head(lambda, 2), standardize = FALSE, intercept = FALSE,
                   lower.limits = lower))
}

write_columns <- function(beta, prefix) {
  beta <- as(beta, "CsparseMatrix")
  writeBin(as.integer(beta@p), paste0(prefix, ".colptr"), size = 4, endian = "little")
  writeBin(as.integer(beta@i), paste0(prefix, ".rowind"), size = 4, endian = "little")
  write_doubles(beta@x, paste0(prefix, ".values"))
}

glmnet.control(fdev = 0, devmax = 1)

path <- function(problem, lambdas, lower, thresh, repeats, budget, out) {
  prob <- read_problem(problem)
  lambda <- read_doubles(lambdas) / nrow(prob$A)
  warm_up(prob$A, prob$b, lambda, lower)
  times <- c()
  while (length(times) < repeats && (length(times) == 0 || sum(times) < budget)) {
    started <- now()
    fit <- glmnet(prob$A, prob$b, family = "gaussian", lambda = lambda, standardize = FALSE, intercept = FALSE,
                  lower.limits = lower, thresh = thresh, maxit = 100000000)
    times <- c(times, now() - started)
  }
  writeLines(sprintf("%.6f", times), paste0(out, ".times"))
  writeLines(sprintf("%d 1", sum(fit$npasses)), paste0(out, ".info"))
  write_columns(fit$beta, out)
}

cv <- function(problem, lambdas, foldids, lower, thresh, task, out) {
  if (!(task %in% c("time", "fits"))) stop("glmnet.R cv: task is time or fits")
  prob <- read_problem(problem)
  A <- prob$A
  b <- prob$b
  lambda <- read_doubles(lambdas) / nrow(A)
  foldid <- as.integer(read_doubles(foldids))
  keep <- task == "fits"
  warm_up(A, b, lambda, lower)
  started <- now()
  fit <- cv.glmnet(A, b, family = "gaussian", lambda = lambda, foldid = foldid, standardize = FALSE,
                   intercept = FALSE, lower.limits = lower, thresh = thresh, maxit = 100000000, keep = keep)
  elapsed <- now() - started
  if (length(fit$lambda) != length(lambda)) stop("cv.glmnet did not fit the whole grid")
  writeLines(sprintf("%.6f", elapsed), paste0(out, ".times"))
  write_doubles(fit$cvm, paste0(out, ".cvm"))
  write_doubles(fit$cvsd, paste0(out, ".cvsd"))
  writeLines(sprintf("%d", c(match(fit$lambda.min, fit$lambda), match(fit$lambda.1se, fit$lambda))),
             paste0(out, ".chosen"))
  apart <- 0
  if (keep) {
    write_columns(fit$glmnet.fit$beta, paste0(out, ".all"))
    for (k in seq_len(max(foldid))) {
      held <- foldid == k
      refit <- glmnet(A[!held, , drop = FALSE], b[!held], family = "gaussian", lambda = lambda,
                      standardize = FALSE, intercept = FALSE, lower.limits = lower, thresh = thresh,
                      maxit = 100000000)
      write_columns(refit$beta, sprintf("%s.fold%d", out, k))
      predicted <- as.matrix(A[held, , drop = FALSE] %*% refit$beta)
      apart <- max(apart, abs(predicted - fit$fit.preval[held, ]))
    }
  }
  writeLines(sprintf("%d 1 %.3e", sum(fit$glmnet.fit$npasses), apart), paste0(out, ".info"))
}

agreement <- function(problem, cases, prefix) {
  A <- read_problem(problem)$A
  for (k in seq_len(cases)) {
    given <- function(what) read_doubles(sprintf("%s%d.%s", prefix, k, what))
    flags <- given("flags")
    fit <- glmnet(A, given("b"), lambda = given("lambda") / nrow(A), alpha = flags[1],
                  penalty.factor = given("w"), intercept = flags[2] == 1, standardize = flags[3] == 1,
                  lower.limits = flags[4], upper.limits = flags[5], thresh = 1e-22, maxit = 1e8)
    write_doubles(as.matrix(coef(fit)), sprintf("%s%d.coef", prefix, k))
  }
  cat(format(packageVersion("glmnet")))
}

cv_folds <- function(problem, prefix) {
  given <- function(what) read_doubles(paste0(prefix, ".", what))
  A <- read_problem(problem)$A %*% Diagonal(x = given("scales"))
  switches <- given("switches") == 1
  set.seed(1)
  foldid <- sample(rep(seq(10), length = nrow(A)))
  fit <- cv.glmnet(A, given("b"), lambda = given("lambda") / nrow(A), foldid = foldid, intercept = switches[1],
                   standardize = switches[2], thresh = 1e-22, maxit = 1e8)
  write_doubles(foldid, paste0(prefix, ".foldid"))
  write_doubles(fit$cvm, paste0(prefix, ".cvm"))
  write_doubles(fit$cvsd, paste0(prefix, ".cvsd"))
  write_doubles(c(match(fit$lambda.min, fit$lambda), match(fit$lambda.1se, fit$lambda)), paste0(prefix, ".chosen"))
}

args <- commandArgs(trailingOnly = TRUE)
tasks <- list(path = 7, cv = 7, agreement = 3, cv_folds = 2)
if (length(args) < 1 || !(args[1] %in% names(tasks)) || length(args) != tasks[[args[1]]] + 1) {
  stop("usage: glmnet.R path|cv|agreement|cv_folds ... (see the head of glmnet.R)")
}
numbers <- suppressWarnings(as.numeric(args[-1]))
switch(args[1],
  path = path(args[2], args[3], numbers[3], numbers[4], numbers[5], numbers[6], args[8]),
  cv = cv(args[2], args[3], args[4], numbers[4], numbers[5], args[7], args[8]),
  agreement = agreement(args[2], numbers[2], args[4]),
  cv_folds = cv_folds(args[2], args[3]))
