# Installs the R packages quarvel needs to build, test and document itself, from CRAN,
# skipping those already present. Extra package names may be given on the command line.
args <- commandArgs(trailingOnly = TRUE)
needed <- unique(c("Rcpp", "RcppEigen", "testthat", "withr", args))
missing <- needed[!vapply(needed, requireNamespace, logical(1), quietly = TRUE)]
if (length(missing)) {
  repos <- getOption("repos")
  if (is.null(repos) || identical(unname(repos["CRAN"]), "@CRAN@"))
    repos <- c(CRAN = "https://cloud.r-project.org")
  message("Installing: ", paste(missing, collapse = ", "))
  install.packages(missing, repos = repos, Ncpus = max(1L, parallel::detectCores()))
  still <- missing[!vapply(missing, requireNamespace, logical(1), quietly = TRUE)]
  if (length(still)) stop("could not install: ", paste(still, collapse = ", "))
}
