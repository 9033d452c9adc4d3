#' Points held in shards on a cluster of R workers
#'
#' Spreads a table too large for one process over the workers of a
#' \pkg{parallel} cluster: each source becomes a shard, read and kept by one
#' worker for as long as the returned object lives. \code{qkmeans()},
#' \code{compare_kmeans()} and \code{predict()} then accept the object where
#' they accept a matrix, and
#' the result is the one \code{qkmeans()} gives on the shards' rows stacked in
#' shard order, bit for bit: the same \code{cluster}, \code{centers},
#' \code{iter} and \code{distance_calculations}.
#'
#' @section How the run is shared:
#' The workers read their shards, check them (numeric, finite, the same
#' columns as the first shard) and send back only their column ranges; the
#' caller merges them and every shard is centred and scaled by the whole
#' table's offsets and power of two, so that its single-precision points are
#' exactly those rows of the stacked table. In every iteration the caller
#' sends the centroids (k x d numbers) to the workers; each worker assigns its
#' points (its labels and bounds never leave it) and returns the exact member
#' sums of its clusters, which merge without rounding, with its counts, the
#' labels it changed and the distances it evaluated. The traffic of an
#' iteration is therefore O(k d) per worker, whatever the number of rows.
#' k-means++ and \code{init = "random"} draw from R's generator on the caller
#' exactly as on the stacked table, so \code{set.seed()} gives the same
#' starts. The fit's double-precision centres and sums of squares are
#' continued from shard to shard in row order, as on the stacked table.
#'
#' Every algorithm runs on shards. tolva and Ball read the radii of whole
#' clusters: each worker sends its k largest distances with its sums and gets
#' their maximum back with the centroids (Ball, which measures them against
#' the new centroids, in a second exchange per iteration).
#' \code{"auto"} keeps the routine its rules pick for the whole run (in one
#' process a certified run may change routine between passes): the same
#' result, with that routine's distance count.
#'
#' @section Workers and faults:
#' Any object inheriting from \code{"cluster"} will do:
#' \code{parallel::makePSOCKcluster()} on this or other hosts, or the
#' clusters of other packages built on it. Each worker loads quarvel itself,
#' from its own library paths with the caller's \code{.libPaths()} added
#' first; a worker with another version of quarvel is refused. A shard that
#' fails on its worker (a missing file, other columns, missing or infinite
#' values, an error in the run) is an error naming the worker and the shard
#' before anything else runs. A worker that dies ends the call with an error
#' naming it as soon as its connection closes; a worker that stops answering
#' without closing it (a host cut off the network) is waited for up to the
#' cluster's own \code{timeout}. Ctrl-C takes effect between two exchanges
#' with the workers, so the cluster is left ready for the next call.
#'
#' @param cl A cluster from \code{parallel::makeCluster()} or a compatible
#'   package.
#' @param sources A list (or character vector) of shards: file paths read on
#'   the workers by \code{reader}, or matrices and data frames sent once.
#'   Shard i goes to worker \code{(i - 1) \%\% length(cl) + 1}.
#' @param reader The function a worker reads a path with, such as
#'   \code{readRDS} (the default) or \code{data.table::fread}; it must
#'   return a numeric matrix or data frame.
#' @param ... Further arguments for \code{reader}.
#' @param threads Threads per worker, as in \code{\link{qkmeans}}
#'   (\code{NULL}: each worker chooses).
#' @param gather Whether fits gather \code{cluster} from the workers (in
#'   shard order). With \code{FALSE} the labels stay on the workers and
#'   \code{shard_clusters()} fetches those of one shard.
#' @return An object of class \code{"kmeans_shards"}.
#' @seealso \code{\link{qkmeans}}
#' @examples
#' \dontrun{
#' cl <- parallel::makePSOCKcluster(2)
#' files <- c(tempfile(), tempfile())
#' saveRDS(matrix(rnorm(2000), ncol = 2), files[1])
#' saveRDS(matrix(rnorm(1000), ncol = 2), files[2])
#' shards <- kmeans_shards(cl, files)
#' set.seed(1)
#' fit <- qkmeans(shards, 3)
#' parallel::stopCluster(cl)
#' }
#' @export
kmeans_shards <- function(cl, sources, reader = readRDS, ..., threads = NULL, gather = TRUE) {
  if (!inherits(cl, "cluster") || length(cl) < 1L)
    stop_arg("`cl` must be a cluster of R workers, e.g. parallel::makePSOCKcluster(4).")
  if (is.character(sources)) sources <- as.list(sources)
  sources <- unname(sources)
  if (is.matrix(sources) || is.data.frame(sources) || !is.list(sources) || !length(sources))
    stop_arg("`sources` must be a list of shards (file paths, matrices or data frames), e.g. list(\"part1.rds\", \"part2.rds\").")
  if (!is.function(reader)) stop_arg("`reader` must be a function that reads a path, e.g. readRDS.")
  gather <- check_flag(gather, "gather")
  if (!is.null(threads)) check_threads(threads, "`threads`")
  count <- length(sources)
  obj <- new.env(parent = emptyenv())
  obj$cl <- cl
  # Unique among the objects of every process that may share the workers; drawn without
  # touching R's random numbers, which set.seed() leaves to the user.
  obj$id <- sprintf("%s-%d-%s-%d", Sys.info()[["nodename"]], Sys.getpid(),
                    format(as.numeric(Sys.time()) * 1e6, scientific = FALSE), shard_serial())
  obj$count <- count
  obj$worker <- (seq_len(count) - 1L) %% length(cl) + 1L
  obj$threads <- threads
  obj$gather <- gather
  shard_connect(cl, unique(obj$worker))
  reg.finalizer(obj, function(e) shard_release(e$id), onexit = FALSE)

  loaded <- shard_round(obj, "load", args = list(reader = reader, reader_args = list(...)),
                        per = sources)
  first <- loaded[[1L]]
  for (s in seq_len(count)[-1L]) {
    this <- loaded[[s]]
    if (this$d != first$d || !identical(this$names, first$names))
      stop_arg("shard %d has %s but shard 1 has %s; every shard must hold the same columns.",
               s, describe_columns(this), describe_columns(first))
  }
  obj$rows <- vapply(loaded, function(l) l$n, numeric(1))
  # An integer where it fits, as nrow() of the stacked rows gives it.
  obj$n <- if (sum(obj$rows) <= .Machine$integer.max) as.integer(sum(obj$rows)) else sum(obj$rows)
  obj$d <- first$d
  obj$names <- first$names
  obj$start <- c(0, cumsum(obj$rows))[seq_len(count)]
  lo <- do.call(pmin, lapply(loaded, function(l) l$lo))
  hi <- do.call(pmax, lapply(loaded, function(l) l$hi))
  frame <- tryCatch(.Call(quarvel_shard_conditioning, lo, hi),
                    error = function(e) stop_arg("the shards' %s", conditionMessage(e)))
  obj$offset <- frame$offset
  obj$scale <- frame$scale
  # The words of the exact sums of every shard's floats, and of its doubles (certified runs).
  layouts <- shard_round(obj, "condition", args = list(offset = obj$offset, scale = obj$scale))
  obj$layout <- .Call(quarvel_shard_merged_layout, lapply(layouts, function(l) l$floats))
  obj$data_layout <- .Call(quarvel_shard_merged_layout, lapply(layouts, function(l) l$doubles))
  structure(list(state = obj), class = "kmeans_shards")
}

#' @export
print.kmeans_shards <- function(x, ...) {
  s <- x$state
  cat(sprintf("kmeans_shards: %s rows x %d columns in %d shard%s on %d worker%s\n",
              format(s$n, big.mark = ","), s$d, s$count, if (s$count == 1L) "" else "s",
              length(unique(s$worker)), if (length(unique(s$worker)) == 1L) "" else "s"))
  cat(sprintf("  rows per shard: %s\n", paste(format(s$rows, big.mark = ","), collapse = ", ")))
  invisible(x)
}

#' @export
dim.kmeans_shards <- function(x) c(x$state$n, x$state$d)

#' The clusters of one shard's rows
#'
#' The \code{cluster} of a fit made on \code{kmeans_shards(gather = FALSE)},
#' whose labels stay on the workers: those of one shard, fetched from its
#' worker.
#' @param fit A fit of \code{qkmeans()} on \code{shards}.
#' @param shards The \code{kmeans_shards} object the fit was made on.
#' @param shard The shard's number.
#' @return An integer vector, one cluster per row of the shard.
#' @export
shard_clusters <- function(fit, shards, shard) {
  if (!inherits(shards, "kmeans_shards")) stop_arg("`shards` must be a kmeans_shards object.")
  mark <- attr(fit, "shard_labels")
  if (is.null(mark))
    stop_arg("`fit` keeps no labels on the workers: it was not made on kmeans_shards(gather = FALSE).")
  obj <- shards$state
  if (!is_whole_number(shard) || shard < 1 || shard > obj$count)
    stop_arg("`shard` must be a shard number between 1 and %d.", obj$count)
  labels <- shard_round(obj, "labels", args = list(name = mark), shards = as.integer(shard))[[1L]]
  if (is.null(labels)) stop_arg("`fit` was not made on these shards.")
  labels
}

shard_serial <- local({
  made <- 0L
  function() made <<- made + 1L
})

describe_columns <- function(shard)
  if (is.null(shard$names)) sprintf("%d unnamed columns", shard$d) else
    sprintf("%d columns (%s)", shard$d, paste(shard$names, collapse = ", "))

# Workers load quarvel from the caller's library paths (first) and must run its version,
# `here` (this session's, unless a test asks for another).
shard_connect <- function(cl, nodes, here = as.character(utils::packageVersion("quarvel"))) {
  setup <- function(paths) {
    .libPaths(unique(c(paths, .libPaths())))
    loaded <- requireNamespace("quarvel", quietly = TRUE)
    list(loaded = loaded, version = if (loaded) as.character(getNamespaceVersion("quarvel")),
         host = Sys.info()[["nodename"]])
  }
  environment(setup) <- globalenv()
  answers <- tryCatch(parallel::clusterCall(cl[nodes], setup, .libPaths()),
                      error = function(e)
                        stop_arg("the workers of `cl` did not answer (%s); start the cluster again.",
                                 conditionMessage(e)))
  for (i in seq_along(nodes)) {
    a <- answers[[i]]
    if (!isTRUE(a$loaded))
      stop_arg("worker %d (%s) cannot load quarvel from its library paths or ours; install quarvel %s there.",
               nodes[i], a$host, here)
    if (!identical(a$version, here))
      stop_arg("worker %d (%s) runs quarvel %s but this session runs %s; install the same version on every worker.",
               nodes[i], a$host, a$version, here)
  }
}

# Shards whose object is gone are dropped on their workers with the next exchange (a
# finalizer may run in the middle of one, so it only notes them).
shard_pending <- new.env(parent = emptyenv())
shard_release <- function(id) assign("ids", c(get0("ids", shard_pending, inherits = FALSE), id),
                                     envir = shard_pending)

# One exchange: each worker holding one of `shards` runs `op` on its shards of them, in
# order, and the answers come back per shard, in the order of `shards`. `per` holds an
# argument per shard: one for every shard, or named by the shards' numbers. A shard's error is raised here, naming
# its worker and shard; so is a worker that has died. Interrupts wait until every answer
# is in, so that no answer is left unread on a connection.
shard_round <- function(obj, op, args = list(), shards = seq_len(obj$count), per = NULL,
                        threads = obj$threads) {
  workers <- obj$worker[shards]
  nodes <- unique(workers)
  drop <- get0("ids", shard_pending, inherits = FALSE)
  assign("ids", NULL, envir = shard_pending)
  tasks <- lapply(nodes, function(w) {
    mine <- shards[workers == w]
    list(op = op, id = obj$id, shards = mine, args = args, drop = drop,
         per = if (is.null(names(per))) per[mine] else per[as.character(mine)],
         threads = threads)
  })
  # An interrupt while the answers come in is held (the socket's wait would give up a
  # message half read) and raised once every answer is in.
  interrupted <- FALSE
  answers <- tryCatch(withCallingHandlers(parallel::clusterApply(obj$cl[nodes], tasks, shard_call),
                                          interrupt = function(c) {
                                            interrupted <<- TRUE
                                            invokeRestart("resume")
                                          }),
                      error = function(e) e)
  if (interrupted) {
    signalCondition(structure(list(message = "interrupted", call = NULL),
                              class = c("interrupt", "condition")))
    invokeRestart("abort")
  }
  if (inherits(answers, "error")) shard_lost(obj, nodes, answers)
  out <- vector("list", obj$count)
  for (i in seq_along(nodes)) {
    a <- answers[[i]]
    if (!is.null(a$error))
      stop_arg("worker %d, shard %d: %s", nodes[i], a$shard, a$error)
    out[tasks[[i]]$shards] <- a$results
  }
  out[shards]
}

# An exchange failed in the transport: the workers that no longer answer are named.
shard_lost <- function(obj, nodes, error) {
  dead <- Filter(function(w) inherits(tryCatch(parallel::clusterCall(obj$cl[w], function() TRUE),
                                               error = function(e) e), "error"), nodes)
  if (!length(dead)) dead <- nodes
  held <- vapply(dead, function(w) paste(which(obj$worker == w), collapse = ", "), "")
  stop_arg("worker %s (shard %s) stopped answering: %s. Its shards are lost: stop the cluster (parallel::stopCluster), start another and create the shards again.",
           paste(dead, collapse = ", "), paste(held, collapse = "; "), conditionMessage(error))
}

# What an exchange sends to run shard_worker: a call by name, of a few hundred bytes. The
# function itself (some 10 kB) would meet the connection's delayed acknowledgement (about
# 40 ms) in every exchange.
shard_call <- function(task) get("shard_worker", envir = asNamespace("quarvel"))(task)
environment(shard_call) <- globalenv()

# The worker's side of every exchange. Shards live in shard_store under their object's id.
shard_store <- new.env(parent = emptyenv())

shard_worker <- function(task) {
  for (id in task$drop) if (exists(id, shard_store, inherits = FALSE)) rm(list = id, envir = shard_store)
  held <- get0(task$id, shard_store, inherits = FALSE)
  if (is.null(held)) {
    held <- new.env(parent = emptyenv())
    assign(task$id, held, envir = shard_store)
  }
  threads <- resolve_threads(task$threads)
  results <- vector("list", length(task$shards))
  for (i in seq_along(task$shards)) {
    s <- task$shards[i]
    key <- as.character(s)
    value <- tryCatch(shard_op(task$op, held, key, s, task$args, task$per[[i]], threads),
                      error = function(e) structure(list(conditionMessage(e)), class = "shard_error"))
    if (inherits(value, "shard_error")) return(list(error = value[[1L]], shard = s))
    results[i] <- list(value)
  }
  list(results = results)
}

shard_op <- function(op, held, key, s, args, per, threads) {
  shard <- held[[key]]
  switch(op,
    load = {
      x <- per
      if (is.character(x)) {
        if (length(x) != 1L || is.na(x) || !file.exists(x))
          stop(sprintf("the file \"%s\" does not exist on this worker.", paste(x, collapse = " ")), call. = FALSE)
        x <- do.call(args$reader, c(list(x), args$reader_args))
      }
      x <- as_point_matrix(x, sprintf("shard %d", s))
      ranges <- .Call(quarvel_shard_ranges, x, threads)
      held[[key]] <- list(x = x)
      list(n = nrow(x), d = ncol(x), names = colnames(x), lo = ranges$lo, hi = ranges$hi)
    },
    condition = {
      shard$points <- .Call(quarvel_shard_points, shard$x, args$offset, args$scale, threads)
      held[[key]] <- shard
      .Call(quarvel_shard_layout, shard$points)
    },
    start = {
      started <- .Call(quarvel_shard_start, shard$points, shard$x, args$layout, args$algorithm,
                       args$seeds, args$tol, args$max_iter,
                       list(threads = threads, certified = args$certified, empty = "keep"))
      shard$run <- started$run
      held[[key]] <- shard
      c(started$report, list(rounds = started$rounds))
    },
    `next` = .Call(quarvel_shard_next, shard$run, args$centres, args$centroids, args$shift,
                   args$iteration, args$shared, isTRUE(args$half)),
    run_labels = shard_labels(shard),
    labels = shard$saved[[args$name]],
    keep_as = {
      shard$saved[[args$name]] <- shard_labels(shard)
      held[[key]] <- shard
      NULL
    },
    pairs = unique(cbind(unname(shard$saved[[args$a]]), unname(shard$saved[[args$b]]))),
    rows = list(floats = .Call(quarvel_shard_rows, shard$points, as.integer(per)),
                values = shard$x[per, , drop = FALSE]),
    pp_begin = {
      shard$pp <- .Call(quarvel_shard_pp, shard$points)
      held[[key]] <- shard
      NULL
    },
    pp_add = .Call(quarvel_shard_pp_add, shard$pp, args$centre, args$first, threads),
    pp_chain = .Call(quarvel_shard_pp_chain, shard$pp, args$from),
    pp_pick = .Call(quarvel_shard_pp_pick, shard$pp, args$target),
    pp_end = {
      shard$pp <- NULL
      held[[key]] <- shard
      NULL
    },
    distinct = {
      floats <- .Call(quarvel_shard_rows, shard$points, seq_len(nrow(shard$x)))
      keep <- which(!duplicated(floats + 0))
      list(rows = keep, floats = floats[keep, , drop = FALSE])
    },
    cluster_sums = .Call(quarvel_shard_cluster_sums, shard$x, .Call(quarvel_shard_labels, shard$run),
                         args$k, per$sums, per$size),
    within = .Call(quarvel_shard_within, shard$x, .Call(quarvel_shard_labels, shard$run),
                   args$centres, args$wide, per),
    columns = .Call(quarvel_shard_columns, shard$x, args$wide, per),
    total = .Call(quarvel_shard_total, shard$x, args$t, args$mean, args$wide, per),
    predict = stats::setNames(.Call(quarvel_predict, shard$x, seq_len(ncol(shard$x)), args$centres, threads),
                              rownames(shard$x)),
    stop(sprintf("unknown shard operation \"%s\".", op), call. = FALSE))
}

# A shard's labels named by its rows' names, if it has them: gathered with unlist(), the
# names are those of the stacked rows (rbind() gives unnamed rows of a named table "").
shard_labels <- function(shard)
  stats::setNames(.Call(quarvel_shard_labels, shard$run), rownames(shard$x))

# A running sum continued over the shards in order: step(shard, state) gives the state after
# that shard.
shard_chain <- function(obj, op, state, args = list()) {
  for (s in seq_len(obj$count))
    state <- shard_round(obj, op, args = args, shards = s, per = stats::setNames(list(state), s))[[1L]]
  state
}

# The shard and row within it of rows of the stacked table.
shard_of <- function(obj, rows) {
  s <- findInterval(rows - 1, obj$start)
  list(shard = s, local = rows - obj$start[s])
}

# Rows of the stacked table: their values (the caller's doubles) and floats (as the runs
# see them), in the order asked.
shard_rows <- function(obj, rows) {
  at <- shard_of(obj, rows)
  values <- matrix(0, length(rows), obj$d)
  floats <- values
  for (s in unique(at$shard)) {
    mine <- which(at$shard == s)
    got <- shard_round(obj, "rows", shards = s, per = stats::setNames(list(at$local[mine]), s))[[1L]]
    values[mine, ] <- got$values
    floats[mine, ] <- got$floats
  }
  colnames(values) <- obj$names
  list(values = values, floats = floats)
}

# The caller's frame: the whole table's conditioning, held by the caller to condition
# starting centres as the shards do.
shard_frame <- function(obj) {
  if (is.null(obj$frame)) obj$frame <- .Call(quarvel_shard_frame, obj$offset, obj$scale)
  obj$frame
}

# k-means++ as kmeans_pp_rows() draws it on the stacked table: the first row uniform, each
# next one where total * u falls on the running sum of the weights in stacked order, which
# is continued from shard to shard.
shards_kmeans_pp <- function(obj, k, k_arg) {
  shard_round(obj, "pp_begin")
  on.exit(shard_round(obj, "pp_end"))
  n <- obj$n
  first <- min(floor(n * stats::runif(1L)), n - 1) + 1
  rows <- first
  add <- function(row, first) {
    centre <- shard_rows(obj, row)$floats[1L, ]
    shard_round(obj, "pp_add", args = list(centre = centre, first = first))
  }
  add(first, TRUE)
  while (length(rows) < k) {
    ends <- numeric(obj$count)
    lasts <- numeric(obj$count)
    total <- 0
    for (s in seq_len(obj$count)) {
      chained <- shard_round(obj, "pp_chain", args = list(from = total), shards = s)[[1L]]
      total <- chained$total
      ends[s] <- total
      lasts[s] <- chained$last
    }
    if (!(total > 0)) break
    target <- total * stats::runif(1L)
    s <- which(ends > target)[1L]
    if (is.na(s)) {
      s <- max(which(lasts > 0))
      local <- lasts[s]
    } else {
      local <- shard_round(obj, "pp_pick", args = list(target = target), shards = s)[[1L]]
    }
    row <- obj$start[s] + local
    rows <- c(rows, row)
    if (length(rows) < k) add(row, FALSE)
  }
  if (length(rows) < k) stop_too_few_distinct(k, length(rows), k_arg)
  rows
}

# k distinct rows drawn uniformly, as random_rows() draws them on the stacked table.
shards_random_rows <- function(obj, k, k_arg) {
  rows <- sample.int(obj$n, k)
  if (k > 1L && any(duplicated(shard_rows(obj, rows)$floats + 0))) {
    parts <- shard_round(obj, "distinct")
    floats <- do.call(rbind, lapply(parts, function(p) p$floats))
    at <- unlist(lapply(seq_along(parts), function(s) obj$start[s] + parts[[s]]$rows))
    distinct <- at[!duplicated(floats + 0)]
    if (length(distinct) < k) stop_too_few_distinct(k, length(distinct), k_arg)
    rows <- distinct[sample.int(length(distinct), k)]
  }
  rows
}

# How to start on shards, as seed_plan() on the stacked table: list(k, fixed, draw).
shards_seed_plan <- function(obj, k, init, arg = "init", k_arg = "k") {
  frame <- shard_frame(obj)
  n <- obj$n
  if (is.character(init) && length(init) == 1L && !is.na(init) &&
      init %in% c("kmeans++", "random", "sequential")) {
    if (is.null(k)) stop_arg("`%s` is missing: give the number of clusters.", k_arg)
    k <- check_k(k, n, k_arg)
    if (init == "sequential") {
      seeds <- shard_rows(obj, seq_len(k))$values
      return(fixed_plan(k, unname(seeds), "the first k rows of `x`", frame))
    }
    pick <- if (init == "kmeans++") function() shards_kmeans_pp(obj, k, k_arg)
            else function() shards_random_rows(obj, k, k_arg)
    return(list(k = k, fixed = FALSE, draw = function(...) shard_rows(obj, pick())$values))
  }
  if (is.data.frame(init)) init <- as_point_matrix(init, arg)
  if (is.character(init)) {
    if (length(init) != 1L || is.na(init)) stop_init()
    if (is.null(k)) stop_arg("`%s` is missing: give the number of clusters.", k_arg)
    k <- check_k(k, n, k_arg)
    return(fixed_plan(k, read_seed_file(init, k, obj$d), "`init`", frame))
  }
  if (!is.numeric(init) || !is.matrix(init)) stop_init()
  if (ncol(init) != obj$d)
    stop_arg("`%s` has %d columns but the shards have %d; give one starting centroid per row with %d values.",
             arg, ncol(init), obj$d, obj$d)
  if (is.null(k)) k <- nrow(init)
  k <- check_k(k, n, k_arg)
  if (nrow(init) != k)
    stop_arg("`%s` has %d rows but `k` = %d; give k starting centroids.", arg, nrow(init), k)
  if (!all(is.finite(init)))
    stop_arg("`%s` has missing, NaN or infinite values; every starting centroid must be finite.", arg)
  storage.mode(init) <- "double"
  fixed_plan(k, unname(init), sprintf("`%s`", arg), frame)
}

# One run on the shards, as run_algorithm() returns it, with the labels left on the workers
# (cluster NULL). `threads` applies on every worker (NULL: the shards' own setting).
shards_run <- function(obj, algorithm, seeds, tol, max_iter, threads = NULL, certified = TRUE,
                       observer = NULL) {
  # A certified "auto" run may change algorithm between passes by what the whole table
  # measures; on shards it keeps the routine the rules pick (the same result, its own count).
  algorithm <- sub("^auto:", "", algorithm)
  started <- Sys.time()
  if (!is.double(seeds)) storage.mode(seeds) <- "double"
  threads <- threads %||% obj$threads
  # Certified, the run decides on the doubles and sums them (engine/exact_run.h).
  layout <- if (certified) obj$data_layout else obj$layout
  args <- list(layout = layout, algorithm = algorithm, seeds = unname(seeds), tol = tol,
               max_iter = max_iter, certified = certified)
  reports <- shard_round(obj, "start", args = args, threads = threads)
  merge <- .Call(quarvel_shard_merge, shard_frame(obj), layout, algorithm, unname(seeds), tol,
                 max_iter, list(threads = 1L, certified = certified, empty = "keep"), reports)
  # What the steps of tolva and Ball read of whole clusters: the maximum of every shard's
  # part, after each pass and (Ball) again once the shards have measured the new centroids.
  rounds <- reports[[1L]]$rounds
  shared <- function(parts) if (length(parts[[1L]])) do.call(pmax, unname(parts))
  stopped <- FALSE
  repeat {
    step <- .Call(quarvel_shard_update, merge, reports)
    if (!step$going) break
    sent <- list(centres = step$centres, centroids = step$centroids, shift = step$shift,
                 iteration = step$iteration, shared = shared(lapply(reports, `[[`, "shared")))
    if (rounds == 2L) {
      measured <- shard_round(obj, "next", args = c(sent, half = TRUE), threads = threads)
      sent <- list(shared = shared(measured))
    }
    reports <- shard_round(obj, "next", args = sent, threads = threads)
    advanced <- .Call(quarvel_shard_advance, merge, reports)
    if (!advanced$going) break
    if (step$iteration < max_iter && !is.null(observer) &&
        identical(observer(step$iteration, step$rms, advanced$distances), FALSE)) {
      .Call(quarvel_shard_stop, merge)
      stopped <- TRUE
      break
    }
  }
  run <- .Call(quarvel_shard_result, merge)
  run$stopped <- stopped
  run$algorithm <- algorithm
  run$elapsed <- as.double(Sys.time()) - as.double(started)
  run
}

`%||%` <- function(a, b) if (is.null(a)) b else a

# The fit of a run on the shards, as new_qkmeans() makes it on the stacked table: the
# centres, sizes and sums of squares continued over the shards in row order.
new_qkmeans_shards <- function(obj, run, algorithm, tol, gather = obj$gather, mark = NULL) {
  k <- nrow(run$centroids)
  d <- obj$d
  wide <- capabilities("long.double")
  labels <- list(as.character(seq_len(k)), obj$names)
  float_centers <- run$centroids
  sums <- shard_chain(obj, "cluster_sums", list(sums = numeric(k * d), size = numeric(k)),
                      args = list(k = k))
  # A certified run's centres are its exact means; else the means in row order.
  centers <- if (length(run$exact_centroids)) run$exact_centroids else float_centers
  if (!length(run$exact_centroids)) {
    means <- matrix(sums$sums, k, d, byrow = TRUE) / sums$size
    centers[sums$size > 0, ] <- means[sums$size > 0, ]
  }
  dimnames(centers) <- labels
  dimnames(float_centers) <- labels
  within <- shard_chain(obj, "within", NULL, args = list(centres = unname(centers), wide = wide))
  withinss <- .Call(quarvel_shard_finish, within, obj$n, wide, "sum")
  totss <- shards_totss(obj, wide)
  # The labels are gathered, or kept on the workers under the fit's mark (shard_clusters()).
  cluster <- if (gather) unlist(shard_round(obj, "run_labels")) else {
    if (is.null(mark)) mark <- sprintf("fit-%d", shard_serial())
    shard_round(obj, "keep_as", args = list(name = mark))
    NULL
  }
  qkmeans_fit(cluster, centers, float_centers,
              list(withinss = withinss, totss = totss, size = as.integer(sums$size)), run,
              algorithm, tol, shard_labels = if (!gather) mark)
}

# sum(scale(x, scale = FALSE)^2) of the stacked table: the column means, then one sum over
# every value, column after column, each continued over the shards. The same for every fit.
shards_totss <- function(obj, wide) {
  if (!is.null(obj$totss)) return(obj$totss)
  columns <- shard_chain(obj, "columns", NULL, args = list(wide = wide))
  means <- .Call(quarvel_shard_finish, columns, obj$n, wide, "mean")
  total <- NULL
  for (t in seq_len(obj$d))
    total <- shard_chain(obj, "total", total, args = list(t = t, mean = means[t], wide = wide))
  obj$totss <- .Call(quarvel_shard_finish, total, obj$n, wide, "sum")
  obj$totss
}

# predict() of a fit for the rows of shards: each worker searches the nearest centre of its
# rows; gathered in shard order.
predict_shards <- function(object, shards) {
  obj <- shards$state
  centers <- object$centers
  if (ncol(centers) != obj$d)
    stop_arg("`newdata` has %d columns but the clustering was fitted to %d.", obj$d, ncol(centers))
  if (!is.double(centers)) storage.mode(centers) <- "double"
  unlist(shard_round(obj, "predict", args = list(centres = unname(centers))))
}

# Whether the labels kept on the workers under names a and b describe the same partition:
# each worker returns the pairs (a's cluster, b's cluster) its rows hold, and the partitions
# are the same when the pairs pair the clusters one to one.
shards_same_partition <- function(obj, a, b) {
  pairs <- unique(do.call(rbind, shard_round(obj, "pairs", args = list(a = a, b = b))))
  length(unique(pairs[, 1L])) == nrow(pairs) && length(unique(pairs[, 2L])) == nrow(pairs)
}
