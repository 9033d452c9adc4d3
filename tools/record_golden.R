# Records the golden outputs of the registered routines into tests/testthat/golden/<name>.csv.
#
#   Rscript tools/record_golden.R                 # every routine that has no golden file yet
#   Rscript tools/record_golden.R hamerly ball    # only these (when they have no file yet)
#   Rscript tools/record_golden.R --overwrite lloyd
#
# A golden file is the reference every later build must reproduce bit for bit, so an existing
# one is replaced only with --overwrite, and only when a change of results is intended.
# Run against the installed package (make install, then with R_LIBS pointing at .rlib, or
# simply `make golden`).
args <- commandArgs(trailingOnly = TRUE)
overwrite <- "--overwrite" %in% args
wanted <- setdiff(args, "--overwrite")

suppressPackageStartupMessages(library(quarvel))
for (f in c("helper-quarvel.R", "helper-golden.R")) sys.source(file.path("tests", "testthat", f), envir = globalenv())
dir <- file.path("tests", "testthat", "golden")
dir.create(dir, showWarnings = FALSE)

routines <- golden_routines()
unknown <- setdiff(wanted, names(routines))
if (length(unknown)) stop("not registered: ", paste(unknown, collapse = ", "))
if (length(wanted)) routines <- routines[wanted]

data <- golden_data()
for (name in names(routines)) {
  path <- golden_path(name, dir)
  if (file.exists(path) && !overwrite) {
    message(name, ": ", path, " exists, kept (use --overwrite to replace it)")
    next
  }
  t0 <- proc.time()[["elapsed"]]
  table <- golden_record(routines[[name]], data)
  golden_write(table, path)
  message(sprintf("%s: %d runs recorded in %s (%.1f s, %d errors)", name, nrow(table), path,
                  proc.time()[["elapsed"]] - t0, sum(!is.na(table$error))))
}
