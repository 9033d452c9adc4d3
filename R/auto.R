# algorithm = "auto": the routine picked from n, d and k, once, before the run: the routine
# that runs when not certified, and the first guess of a certified run, which measures and may
# change algorithm between passes (auto_run() below, src/engine/auto_step.h). The rule is a
# short decision list fitted to single-thread timings (bench/results/full-all.md,
# full-lowd-reps5.md and the grid of bench/auto_fit.R; the ratios auto / fastest are in
# bench/results/auto.md). The certified flag plays no part in them.
#
# The thread count plays no part: the counts a run reports must not depend on it, so the
# routine must not either. tolva (ahead by about 1.3x on one thread at d <= 2, k <= 3) and
# Ball (ahead by about 1.3x at 8 <= d < 32, k >= 400 when not certified, on one thread) were
# left out of the fitted rules and are left to be named.

# The decision list: a test on (n, d, k) and the routine it picks. The first rule that holds
# decides; annulus when none does.
auto_rules <- list(
  list(when = function(n, d, k) as.double(n) * d * k < 1e6,
       pick = "lloyd", label = "n * d * k < 1,000,000"),
  list(when = function(n, d, k) d <= 2 && k <= 3,
       pick = "lloyd", label = "d <= 2 and k <= 3"),
  list(when = function(n, d, k) d >= 32 && k <= 20,
       pick = "lloyd", label = "d >= 32 and k <= 20"),
  list(when = function(n, d, k) d <= 4 && k >= 400,
       pick = "exponion", label = "d <= 4 and k >= 400")
)

# The routine auto runs on n points in d dimensions with k clusters.
auto_algorithm <- function(n, d, k) {
  for (rule in auto_rules) if (rule$when(n, d, k)) return(rule$pick)
  "annulus"
}

# What qkmeans() hands the engine for algorithm = "auto". Certified, every algorithm's pass
# gives Lloyd's labels, so the run may change algorithm between passes on what it measures:
# "auto:<pick>", the rule's pick as its first guess (src/engine/auto_step.h). Otherwise the
# passes of different algorithms may differ near ties, and the pick runs alone.
auto_run <- function(n, d, k, certified) {
  pick <- auto_algorithm(n, d, k)
  if (isTRUE(certified)) paste0("auto:", pick) else pick
}
