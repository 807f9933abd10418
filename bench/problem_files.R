# The problem files of functions_problems.py read into R, and a fit's
# columns written as the problems are, for the benchmarks' glmnet scripts,
# which source this file from their own folder.
read_doubles <- function(file) readBin(file, "double", n = file.size(file) / 8, endian = "little")
read_ints <- function(file) readBin(file, "integer", n = file.size(file) / 4, size = 4, endian = "little")

# A (a dgCMatrix) and b of the sparse problem at <problem>.*
read_problem <- function(problem) {
  dims <- scan(paste0(problem, ".dims"), what = "", quiet = TRUE)
  A <- new("dgCMatrix", i = read_ints(paste0(problem, ".rowind")), p = read_ints(paste0(problem, ".colptr")),
           x = read_doubles(paste0(problem, ".values")), Dim = c(as.integer(dims[2]), as.integer(dims[3])))
  list(A = A, b = read_doubles(paste0(problem, ".b")))
}

# The columns of beta as <prefix>.colptr, .rowind (0-based) and .values.
write_columns <- function(beta, prefix) {
  beta <- as(beta, "CsparseMatrix")
  writeBin(as.integer(beta@p), paste0(prefix, ".colptr"), size = 4, endian = "little")
  writeBin(as.integer(beta@i), paste0(prefix, ".rowind"), size = 4, endian = "little")
  writeBin(as.double(beta@x), paste0(prefix, ".values"), endian = "little")
}

