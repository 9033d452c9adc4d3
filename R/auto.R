# algorithm = "auto": the routine picked from n, d, k, the thread count and the certified flag,
# once, before the run. The rule is a short decision list fitted to single-thread timings
# (bench/results/full-all.md, full-lowd-reps5.md and the grid of bench/auto_fit.R; the
# ratios auto / fastest are in bench/results/auto.md).

# Routines whose passes run on several threads; tolva and Ball always run on one.
parallel_algorithms <- c("lloyd", "elkan", "hamerly", "annulus", "exponion")

# What a pass on `threads` threads is taken to gain over one: the bound passes split over
# blocks of points, but the centroid update and the bounds' upkeep do not, and the machine
# may be shared; 0.7 per thread is what the threaded runs gave.
parallel_gain <- function(threads) max(1, 0.7 * threads)

# The one-thread decision list. Each rule: a test on (n, d, k, certified), the routine it
# picks, and, for a single-threaded pick, the parallel routine taken instead on several
# threads with the pick's measured one-thread advantage over it (time of the alternative /
# time of the pick). The first rule that holds decides; annulus when none does. Ball is
# left out of certified runs: at an exact float tie it does not follow Lloyd's path.
auto_rules <- list(
  list(when = function(n, d, k, certified) d <= 2 && k <= 3,
       pick = "tolva", label = "d <= 2 and k <= 3", parallel = "lloyd", advantage = 1.3),
  list(when = function(n, d, k, certified) as.double(n) * d * k < 1e6,
       pick = "lloyd", label = "n * d * k < 1,000,000"),
  list(when = function(n, d, k, certified) d >= 32 && k <= 20,
       pick = "lloyd", label = "d >= 32 and k <= 20"),
  list(when = function(n, d, k, certified) d <= 4 && k >= 400,
       pick = "exponion", label = "d <= 4 and k >= 400"),
  list(when = function(n, d, k, certified) d >= 8 && d < 32 && k >= 400 && !certified,
       pick = "ball", label = "8 <= d < 32, k >= 400 and certified = FALSE",
       parallel = "annulus", advantage = 1.3)
)

# The routine auto runs, or a ranked vector of candidates with `ranked = TRUE`: the rule's
# pick first, then the fallbacks, so that a build without the pick still gets a good one.
auto_algorithm <- function(n, d, k, threads = 1L, certified = TRUE,
                           available = kmeans_algorithms(), ranked = FALSE) {
  pick <- "annulus"
  for (rule in auto_rules) {
    if (rule$when(n, d, k, certified)) {
      pick <- rule$pick
      # A single-threaded routine keeps its place on several threads only when its one-thread
      # advantage beats what the threads give the best parallel routine.
      if (!is.null(rule$parallel) && threads > 1L && rule$advantage <= parallel_gain(threads))
        pick <- rule$parallel
      break
    }
  }
  candidates <- unique(c(pick, "annulus", "exponion", "hamerly", "lloyd",
                         default_algorithm_order))
  candidates <- candidates[candidates %in% available]
  if (!length(candidates))
    stop("no k-means algorithm is built into this installation of quarvel.", call. = FALSE)
  if (ranked) candidates else candidates[1L]
}
