# glmnet on the cases that glmnet_agreement.m wrote into the folder given:
# A as triplets, and per case b, the lambda sequence of trelvic_path (over M
# here: glmnet divides its loss by the rows), the penalty factors (summing
# to N already, so glmnet's rescaling leaves them), and alpha, intercept,
# standardize and the limits. Writes each case's coefficients, the
# intercept first, one column per lambda; prints glmnet's version.
suppressMessages(library(glmnet))
folder <- commandArgs(trailingOnly = TRUE)[1]
read <- function(name) scan(file.path(folder, name), quiet = TRUE)
triplets <- matrix(read("A.txt"), ncol = 3, byrow = TRUE)
dims <- read("dims.txt")
A <- Matrix::sparseMatrix(i = triplets[, 1], j = triplets[, 2], x = triplets[, 3], dims = dims[1:2])
glmnet.control(fdev = 0, devmax = 1)
for (k in seq_len(dims[3])) {
  name <- function(what) sprintf("case%d_%s.txt", k, what)
  flags <- read(name("flags"))
  fit <- glmnet(A, read(name("b")), lambda = read(name("lambda")) / dims[1], alpha = flags[1],
                penalty.factor = read(name("w")), intercept = flags[2] == 1, standardize = flags[3] == 1,
                lower.limits = flags[4], upper.limits = flags[5], thresh = 1e-22, maxit = 1e8)
  write(format(as.matrix(coef(fit)), digits = 17), file.path(folder, name("coef")), ncolumns = 1)
}
cat(format(packageVersion("glmnet")))
