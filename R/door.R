# The front door's one pipeline: door_prepare() checks what every run takes, conditions the
# points once and settles the start plan; door_run() is one run from one set of seeds, with
# its progress display. qkmeans() and compare_kmeans() differ only in what they run and
# what they make of the runs.

# The shared preparation. `centers` and `k` are NULL when left out; `init_given` says
# whether the caller gave `init`; `iteration_limit` is iteration_limit()'s answer.
# Returns list(x, points, plan, k, tol, iter.max, threads, certified, progress, init):
# x as a checked double matrix, points as prepare_points(x) gives them, plan as seed_plan()
# gives it, and init the starting centroids' source for messages and attributes.
door_prepare <- function(x, centers, k, init, init_given, iter.max, tol, threads, certified,
                         progress) {
  # Shards (kmeans_shards()) stay on their workers, which resolve `threads` each for itself.
  shards <- if (inherits(x, "kmeans_shards")) x$state
  # The values of x are checked by the pass that prepares the points.
  if (is.null(shards)) x <- as_point_matrix(x, scan = FALSE)
  threads <- if (is.null(shards)) resolve_threads(threads) else
    if (!is.null(threads)) check_threads(threads, "`threads`")
  points <- if (is.null(shards)) prepare_points(x, threads, totss = TRUE)
  tol <- check_tol(tol)
  certified <- check_flag(certified, "certified")
  progress <- check_flag(progress, "progress")
  start <- centers_or_k(centers, k, init, init_given)
  plan <- if (is.null(shards))
    seed_plan(x, start$centers, start$init, arg = start$init_arg, k_arg = start$k_arg, points = points)
  else shards_seed_plan(shards, start$centers, start$init, arg = start$init_arg, k_arg = start$k_arg)
  list(x = x, shards = shards, points = points, plan = plan, k = plan$k, tol = tol,
       iter.max = iter.max, threads = threads, certified = certified, progress = progress,
       init = init_label(start$init))
}

# One run of `algorithm` from the k x d `seeds` on a prepared door, shown by a progress bar
# (and trace lines) as the door's arguments ask; the result of run_algorithm().
door_run <- function(door, algorithm, seeds, label = progress_label(algorithm),
                     trace = FALSE) {
  run <- with_progress(door$progress, label, door$iter.max, trace = trace, function(observer)
    if (is.null(door$shards))
      run_algorithm(algorithm, door$points, seeds, door$tol, door$iter.max,
                    threads = door$threads, certified = door$certified, observer = observer,
                    exact = door$x)
    else
      shards_run(door$shards, algorithm, seeds, door$tol, door$iter.max, threads = door$threads,
                 certified = door$certified, observer = observer))
  # The total sum of squares of x, summed while its points were prepared.
  if (is.null(door$shards)) run$totss <- attr(door$points, "totss")
  run
}

# Where the starting centroids came from, as print() and the attributes show it.
init_label <- function(init) {
  if (!is.character(init)) "given matrix"
  else if (init %in% c("kmeans++", "random", "sequential")) init
  else paste0("file \"", init, "\"")
}
