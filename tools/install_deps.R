# Installs the R packages quarvel needs to build, test and document itself, from CRAN,
# skipping those already present. Extra package names may be given on the command line.
args <- commandArgs(trailingOnly = TRUE)
# generics carries the tidy()/glance()/augment() generics; roxygen2 is for `make docs`.
needed <- unique(c("Rcpp", "RcppEigen", "generics", "testthat", "withr", "roxygen2", args))
missing <- needed[!vapply(needed, requireNamespace, logical(1), quietly = TRUE)]
if (length(missing)) {
  repos <- getOption("repos")
  if (is.null(repos) || identical(unname(repos["CRAN"]), "@CRAN@"))
    repos <- c(CRAN = "https://cloud.r-project.org")
  message("Installing: ", paste(missing, collapse = ", "))
  install.packages(missing, repos = repos, Ncpus = min(2L, max(1L, parallel::detectCores())))
  # Looked up on disk, not loaded: a newer dependency (rlang, say) installed just now cannot
  # be loaded into this session once an older copy has been.
  still <- missing[!nzchar(vapply(missing, function(p) system.file(package = p), character(1)))]
  if (length(still)) stop("could not install: ", paste(still, collapse = ", "))
}
