# Installs the benchmark's optional peers (ClusterR; jsonlite reads the sklearn peer's
# output, bench/install_sklearn.sh installs scikit-learn) and data (mlbench) from CRAN into the
# first library on the path, skipping those already present. A package that cannot be had
# is reported and left out: the benchmark runs without it.
wanted <- c("ClusterR", "mlbench", "jsonlite")
missing <- wanted[!vapply(wanted, requireNamespace, logical(1), quietly = TRUE)]
if (length(missing)) {
  repos <- getOption("repos")
  if (is.null(repos) || identical(unname(repos["CRAN"]), "@CRAN@"))
    repos <- c(CRAN = "https://cloud.r-project.org")
  lib <- .libPaths()[1]
  message("Installing into ", lib, ": ", paste(missing, collapse = ", "))
  try(utils::install.packages(missing, lib = lib, repos = repos, quiet = TRUE,
                              Ncpus = max(1L, parallel::detectCores())))
  still <- missing[!vapply(missing, requireNamespace, logical(1), quietly = TRUE)]
  if (length(still)) message("Not available, left out of the benchmark: ", paste(still, collapse = ", "))
}
