# Copies the quarvel built into the checkout's library (the first argument) into R's default
# library: the first writable entry of .libPaths(), or else the personal library R_LIBS_USER,
# created when missing, which R puts on the path of every new session once it exists.
# The packages quarvel loads (Imports, and theirs) go along from the checkout's library where
# a plain session would find none, or one older than asked: `make deps` installs what is
# missing there, not into the default library.
# Run it without R_LIBS so that .libPaths() is what a plain new session sees.
args <- commandArgs(trailingOnly = TRUE)
checkout <- normalizePath(args[1L], mustWork = TRUE)
from <- file.path(checkout, "quarvel")
if (!file.exists(file.path(from, "DESCRIPTION"))) stop("no installed quarvel in ", args[1L])

writable <- .libPaths()[file.access(.libPaths(), 2L) == 0L]
target <- if (length(writable)) writable[1L] else {
  user <- path.expand(strsplit(Sys.getenv("R_LIBS_USER"), .Platform$path.sep)[[1L]][1L])
  if (!nzchar(user)) stop("no writable R library, and R_LIBS_USER is not set")
  dir.create(user, recursive = TRUE, showWarnings = FALSE)
  user
}
target <- normalizePath(target)

# Copy beside the old installation first, then swap, so that a failed copy leaves it intact.
# The staging folder goes however the copy ends (on.exit() in a function).
copy_in <- function(pkg) {
  staging <- file.path(target, paste0("00LOCK-", pkg, "-copy"))
  on.exit(unlink(staging, recursive = TRUE), add = TRUE)
  unlink(staging, recursive = TRUE)
  dir.create(staging)
  if (!file.copy(file.path(checkout, pkg), staging, recursive = TRUE, copy.date = TRUE))
    stop("could not copy ", pkg, " into ", target)
  unlink(file.path(target, pkg), recursive = TRUE)
  if (!file.rename(file.path(staging, pkg), file.path(target, pkg)))
    stop("could not move ", pkg, " into ", target)
}

# The packages a plain session loads with quarvel, each with the lowest version asked of it,
# found in the checkout's library first as `make` found them.
requirements <- function(pkg) {
  dir <- c(file.path(checkout, pkg), file.path(.libPaths(), pkg))
  dir <- dir[file.exists(file.path(dir, "DESCRIPTION"))][1L]
  if (is.na(dir)) return(character(0))
  fields <- read.dcf(file.path(dir, "DESCRIPTION"), fields = c("Depends", "Imports"))
  entries <- trimws(unlist(strsplit(fields[!is.na(fields)], ",")))
  entries <- entries[nzchar(entries)]
  out <- ifelse(grepl(">=", entries, fixed = TRUE), sub(".*>=\\s*([^)[:space:]]+).*", "\\1", entries), "0.0")
  names(out) <- sub("\\s*\\(.*", "", entries)
  out[!names(out) %in% c("R", rownames(installed.packages(priority = "base")))]
}
plain_version <- function(pkg) {
  dir <- file.path(.libPaths(), pkg)
  dir <- dir[file.exists(file.path(dir, "DESCRIPTION"))][1L]
  if (is.na(dir)) NA_character_ else read.dcf(file.path(dir, "DESCRIPTION"), fields = "Version")[1L, 1L]
}
along <- character(0)
queue <- requirements("quarvel")
while (length(queue)) {
  pkg <- names(queue)[1L]
  wanted <- queue[[1L]]
  queue <- queue[-1L]
  have <- plain_version(pkg)
  if (!is.na(have) && package_version(have) >= package_version(wanted)) next
  if (pkg %in% along) next
  if (!file.exists(file.path(checkout, pkg, "DESCRIPTION")))
    stop(pkg, " (>= ", wanted, ") is neither in R's default library nor in ", checkout)
  along <- c(along, pkg)
  queue <- c(queue, requirements(pkg))
}
for (pkg in along) copy_in(pkg)
if (length(along))
  cat("Copied into R's default library", target, "for quarvel:", paste(along, collapse = ", "), "\n")

if (identical(dirname(from), target)) {
  cat("quarvel is already in R's default library", target, "\n")
} else {
  copy_in("quarvel")
  cat("quarvel installed into R's default library", target, "\n")
}
