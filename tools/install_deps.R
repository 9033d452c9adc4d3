# Installs the R packages quarvel needs to build, test and document itself, from CRAN,
# skipping those already present. Extra package names may be given on the command line.
# knitr and markdown build the vignette; ggplot2 is optional (autoplot() and its test), so a
# failure to get it is only reported. Compiler output goes to .build/deps/, shown on failure.
args <- commandArgs(trailingOnly = TRUE)
# cli draws the progress bar of long runs; generics carries the tidy()/glance()/augment()
# generics; knitr and markdown build the vignette. `make docs` asks for roxygen2 itself.
needed <- unique(c("Rcpp", "RcppEigen", "cli", "generics", "testthat", "withr", "knitr",
                   "markdown", args))
optional <- setdiff("ggplot2", needed)
# Looked up on disk, not loaded: a newer dependency (rlang, say) installed just now cannot
# be loaded into this session once an older copy has been.
present <- function(p) vapply(p, function(q) nzchar(system.file(package = q)), logical(1))
missing <- c(needed, optional)[!present(c(needed, optional))]
if (length(missing)) {
  repos <- getOption("repos")
  if (is.null(repos) || identical(unname(repos["CRAN"]), "@CRAN@"))
    repos <- c(CRAN = "https://cloud.r-project.org")
  logs <- file.path(".build", "deps")
  dir.create(logs, recursive = TRUE, showWarnings = FALSE)
  message("Installing R packages: ", paste(missing, collapse = ", "), " (build output: ", logs, "/)")
  install.packages(missing, repos = repos, Ncpus = min(2L, max(1L, parallel::detectCores())),
                   quiet = TRUE, keep_outputs = logs)
  still <- missing[!present(missing)]
  for (p in still) {
    out <- file.path(logs, paste0(p, ".out"))
    if (file.exists(out)) {
      message("--- last lines of ", out)
      writeLines(utils::tail(readLines(out, warn = FALSE), 20L))
    }
  }
  if (length(setdiff(still, optional))) stop("could not install: ", paste(setdiff(still, optional), collapse = ", "))
  if (length(still)) message("Optional package not installed (its tests are skipped): ", paste(still, collapse = ", "))
}
