# Installs the R packages quarvel needs to build, test and document itself into the library
# given as --lib=DIR (make passes the checkout's .rlib/), skipping those already on the library
# path in a version DESCRIPTION accepts. One found in an older version (Debian's RcppEigen
# 0.3.3.9.3, whose Eigen rounds the Ball table's product otherwise) is installed again into
# DIR, which R searches first; the old copy is left where it is. Extra package names may
# follow. knitr and markdown build the vignette; ggplot2 is optional (autoplot() and its test),
# so a failure to get it is only reported. Compiler output goes to .build/deps/, shown on failure.
args <- commandArgs(trailingOnly = TRUE)
lib_arg <- grep("^--lib=", args, value = TRUE)
args <- setdiff(args, lib_arg)
lib <- if (length(lib_arg)) sub("^--lib=", "", lib_arg[1L]) else .libPaths()[1L]
dir.create(lib, recursive = TRUE, showWarnings = FALSE)
lib <- normalizePath(lib)
.libPaths(c(lib, .libPaths()))

# cli draws the progress bar of long runs; generics carries the tidy()/glance()/augment()
# generics; knitr and markdown build the vignette. `make docs` asks for roxygen2 itself.
needed <- unique(c("Rcpp", "RcppEigen", "cli", "generics", "testthat", "withr", "knitr",
                   "markdown", args))
optional <- setdiff("ggplot2", needed)

# The lowest version DESCRIPTION accepts of each package it names with one, e.g.
# "RcppEigen (>= 0.3.4.0)".
minimum <- local({
  fields <- read.dcf("DESCRIPTION", fields = c("Depends", "Imports", "LinkingTo", "Suggests"))
  entries <- trimws(unlist(strsplit(fields[!is.na(fields)], ",")))
  entries <- entries[grepl(">=", entries, fixed = TRUE)]
  versions <- sub(".*>=\\s*([^)[:space:]]+).*", "\\1", entries)
  names(versions) <- sub("\\s*\\(.*", "", entries)
  versions
})

# The version R would load, read on disk rather than loaded: a newer dependency (rlang, say)
# installed just now cannot be loaded into this session once an older copy has been.
found_version <- function(p) {
  dir <- system.file(package = p)
  if (!nzchar(dir)) return(NA_character_)
  unname(read.dcf(file.path(dir, "DESCRIPTION"), fields = "Version")[1L, 1L])
}
acceptable <- function(p) vapply(p, function(q) {
  v <- found_version(q)
  !is.na(v) && (is.na(minimum[q]) || package_version(v) >= package_version(minimum[q]))
}, logical(1))

wanted <- c(needed, optional)
missing <- wanted[!acceptable(wanted)]
if (length(missing)) {
  repos <- getOption("repos")
  if (is.null(repos) || identical(unname(repos["CRAN"]), "@CRAN@"))
    repos <- c(CRAN = "https://cloud.r-project.org")
  logs <- file.path(".build", "deps")
  dir.create(logs, recursive = TRUE, showWarnings = FALSE)
  why <- vapply(missing, function(p) {
    v <- found_version(p)
    if (is.na(v)) p else sprintf("%s (%s found, >= %s wanted)", p, v, minimum[p])
  }, character(1))
  message("Installing R packages into ", lib, ": ", paste(why, collapse = ", "),
          " (build output: ", logs, "/)")
  install.packages(missing, lib = lib, repos = repos,
                   Ncpus = min(4L, max(1L, parallel::detectCores())),
                   quiet = TRUE, keep_outputs = logs)
  still <- missing[!acceptable(missing)]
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
