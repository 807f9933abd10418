# glmnet along the sequence trelvic_path used (lambda_<lower>.txt, given as
# lambda/M), best of 3; writes its columns for certify_peer.m.
# Usage: Rscript glmnet_path.R dir lower thresh
suppressMessages({library(glmnet); library(Matrix)})
args <- commandArgs(TRUE)
dir <- args[1]; lowerArg <- as.numeric(args[2]); thresh <- as.numeric(args[3])
con <- file(file.path(dir, "A.bin"), "rb"); h <- readBin(con, "double", 3); m <- h[1]; n <- h[2]; k <- h[3]
ijv <- readBin(con, "double", 3 * k); close(con)
A <- sparseMatrix(i = ijv[1:k], j = ijv[(k + 1):(2 * k)], x = ijv[(2 * k + 1):(3 * k)], dims = c(m, n))
con <- file(file.path(dir, "b.bin"), "rb"); b <- readBin(con, "double", m); close(con)
con <- file(file.path(dir, sprintf("lambda_%s.txt", args[2])), "r"); lam <- scan(con, quiet = TRUE); close(con)
lower <- if (lowerArg == 0) 0 else -Inf
best <- Inf
for (r in 1:3) {
  t <- system.time(fit <- glmnet(A, b, lambda = lam / m, standardize = FALSE, intercept = FALSE,
                                  lower.limits = lower, thresh = thresh))[["elapsed"]]
  best <- min(best, t)
}
beta <- as.matrix(fit$beta)
con <- file(file.path(dir, sprintf("glmnet_%s.bin", args[2])), "wb"); writeBin(as.vector(beta), con); close(con)
cat(sprintf("glmnet lower %s thresh %g: %.3f s, %d lambdas\n", args[2], thresh, best, ncol(beta)))
