# glmnet as a peer of trelvic_path and trelvic_lasso, run by functions_bench.m
# as an external program on one problem of functions_problems.py at one
# thresh; functions_bench.m certifies what it writes with the same code as
# the functions' own results.
#   Rscript functions_glmnet.R <problem> <lambdas> <lower> <thresh> <repeats> <budget> <out>
# <problem>: path and name of the problem's files; <lambdas>: a float64 file
# of the lambda grid on trelvic_path's scale (0.5*||Ax - b||^2 + lambda*||x||_1);
# glmnet's loss is 1/M of that, so it is given lambda/M. <lower>: -Inf or 0.
# Each run times the glmnet call alone; runs repeat <repeats> times, or fewer
# once they have taken <budget> seconds. Writes <out>.times (a time a line),
# <out>.info ("passes 1") and the last run's columns as the problems are
# written (<out>.colptr, .rowind, .values).
suppressMessages(library(glmnet))
# The shared readers and writer, from this script's folder.
here <- dirname(sub("^--file=", "", grep("^--file=", commandArgs(trailingOnly = FALSE), value = TRUE)[1]))
source(file.path(here, "problem_files.R"))

args <- commandArgs(trailingOnly = TRUE)
if (length(args) != 7) stop("usage: functions_glmnet.R problem lambdas lower thresh repeats budget out")
problem <- args[1]
lower <- as.numeric(args[3])
thresh <- as.numeric(args[4])
repeats <- as.integer(args[5])
budget <- as.numeric(args[6])
out <- args[7]

prob <- read_problem(problem)
A <- prob$A
b <- prob$b
m <- nrow(A)
lambda <- read_doubles(args[2]) / m

# The whole grid, whatever the deviance does: no stop on a small change of
# the fraction of deviance explained, nor on a fraction near 1.
glmnet.control(fdev = 0, devmax = 1)
fit_path <- function() {
  glmnet(A, b, family = "gaussian", lambda = lambda, standardize = FALSE, intercept = FALSE,
         lower.limits = lower, thresh = thresh, maxit = 100000000)
}

times <- c()
while (length(times) < repeats && (length(times) == 0 || sum(times) < budget)) {
  started <- proc.time()[["elapsed"]]
  fit <- fit_path()
  times <- c(times, proc.time()[["elapsed"]] - started)
}
writeLines(sprintf("%.6f", times), paste0(out, ".times"))
writeLines(sprintf("%d 1", sum(fit$npasses)), paste0(out, ".info"))
write_columns(fit$beta, out)
