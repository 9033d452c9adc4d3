# Mirrors the package sources into the build folder (the first argument) that `make install`
# builds from. Only files whose content changed are copied (stamped now, so make rebuilds
# exactly what depends on them), files gone from the sources are removed, and the build's
# own products there (objects, dependency files, the library, Makevars, the built vignette
# in inst/doc) are left alone. Objects that another tool compiles into the checkout's src/
# are never seen, so every object in the build folder comes from `make install` itself.
args <- commandArgs(trailingOnly = TRUE)
to <- args[1L]
entries <- c("DESCRIPTION", "NAMESPACE", "LICENSE", "configure", "configure.win", "cleanup",
             "R", "src", "man", "inst", "vignettes")
generated <- "(\\.(o|so|dll|d)$|^src/Makevars(\\.win)?$|^inst/doc/|^vignettes/.*\\.(html|md|R)$)"

files_under <- function(root) {
  out <- character(0)
  for (e in entries) {
    p <- file.path(root, e)
    if (dir.exists(p)) out <- c(out, file.path(e, list.files(p, recursive = TRUE, all.files = TRUE)))
    else if (file.exists(p)) out <- c(out, e)
  }
  out[!grepl(generated, out)]
}

source_files <- files_under(".")
dir.create(to, recursive = TRUE, showWarnings = FALSE)
stale <- setdiff(files_under(to), source_files)
if (length(stale)) unlink(file.path(to, stale))
changed <- 0L
for (f in source_files) {
  dest <- file.path(to, f)
  if (file.exists(dest) && file.size(dest) == file.size(f) &&
      identical(unname(tools::md5sum(dest)), unname(tools::md5sum(f)))) next
  dir.create(dirname(dest), recursive = TRUE, showWarnings = FALSE)
  if (!file.copy(f, dest, overwrite = TRUE, copy.mode = TRUE, copy.date = FALSE))
    stop("could not copy ", f, " into ", to)
  changed <- changed + 1L
}
if (changed || length(stale))
  cat(sprintf("Build folder %s: %d file%s updated, %d removed\n", to, changed,
              if (changed == 1L) "" else "s", length(stale)))

# Objects compiled against other Rcpp or Eigen headers (a newer RcppEigen installed into the
# checkout's library since, say) are removed: the dependency files name the old headers, which
# may still exist unchanged, so make alone would keep the objects.
linked <- vapply(c("Rcpp", "RcppEigen"), function(p) {
  dir <- system.file(package = p)
  if (!nzchar(dir)) return(paste(p, "missing"))
  paste(p, dir, read.dcf(file.path(dir, "DESCRIPTION"), fields = "Version")[1L, 1L])
}, character(1))
stamp <- file.path(to, ".linked-headers")
if (!file.exists(stamp) || !identical(readLines(stamp, warn = FALSE), unname(linked))) {
  objects <- list.files(file.path(to, "src"), pattern = "\\.(o|d|so|dll)$", recursive = TRUE,
                        full.names = TRUE)
  if (length(objects) && file.exists(stamp))
    cat(sprintf("Build folder %s: Rcpp or RcppEigen changed, %d compiled files removed\n", to,
                length(objects)))
  unlink(objects)
  writeLines(unname(linked), stamp)
}
