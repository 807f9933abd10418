# cv.glmnet on the problem that cv_against_glmnet.m wrote into the folder
# given: A as triplets, b, the lambda sequence of trelvic_path (glmnet's
# lambda is that over M, its loss being divided by the rows), and whether
# to fit an intercept and to standardise (switches.txt, each 1 or 0; neither
# without it). Its folds are
# glmnet's own way of dealing them, from a fixed seed; they are written
# back beside its curve and its two choices, for trelvic_cv to take.
suppressMessages(library(glmnet))
folder <- commandArgs(trailingOnly = TRUE)[1]
read <- function(name) scan(file.path(folder, name), quiet = TRUE)
triplets <- matrix(read("A.txt"), ncol = 3, byrow = TRUE)
dims <- read("dims.txt")
A <- Matrix::sparseMatrix(i = triplets[, 1], j = triplets[, 2], x = triplets[, 3], dims = dims)
b <- read("b.txt")
lambda <- read("lambda.txt") / dims[1]
set.seed(1)
foldid <- sample(rep(seq(10), length = dims[1]))
glmnet.control(fdev = 0, devmax = 1)
switches <- if (file.exists(file.path(folder, "switches.txt"))) read("switches.txt") == 1 else c(FALSE, FALSE)
fit <- cv.glmnet(A, b, lambda = lambda, foldid = foldid, intercept = switches[1], standardize = switches[2],
                 thresh = 1e-22, maxit = 1e8)
write(foldid, file.path(folder, "foldid.txt"), ncolumns = 1)
write(format(fit$cvm, digits = 17), file.path(folder, "cvm.txt"), ncolumns = 1)
write(format(fit$cvsd, digits = 17), file.path(folder, "cvsd.txt"), ncolumns = 1)
write(c(match(fit$lambda.min, fit$lambda), match(fit$lambda.1se, fit$lambda)),
      file.path(folder, "chosen.txt"), ncolumns = 1)
