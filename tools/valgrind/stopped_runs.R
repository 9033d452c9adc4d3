# Stopped and interrupted runs under valgrind (tools/valgrind/run.sh runs the whole suite):
#   R_LIBS=$PWD/.rlib R -d "valgrind --leak-check=full --errors-for-leak-kinds=definite --error-exitcode=3" \
#     --vanilla --no-echo -f tools/valgrind/stopped_runs.R
# Every algorithm is stopped by its observer after two iterations and interrupted after one;
# memcheck then reports any block the stopped runs lost (none: 0 errors, 0 bytes definitely
# lost with R 4.2.2 and valgrind 3.19; one block of 336 bytes "possibly lost" is a thread of
# the OpenMP pool).
library(quarvel)
set.seed(1)
x <- matrix(rnorm(1500), ncol = 3)
seeds <- x[1:5, ]
for (alg in kmeans_algorithms()) {
  run <- quarvel:::run_algorithm(alg, x, seeds, 0, 50L, threads = 2L,
                                 observer = function(i, s, d) i < 2L)
  got <- tryCatch(quarvel:::run_algorithm(alg, x, seeds, 0, 50L, threads = 2L,
                                          observer = function(i, s, d) {
                                            tools::pskill(Sys.getpid(), tools::SIGINT)
                                            Sys.sleep(0.01)
                                            TRUE
                                          }),
                  interrupt = function(e) "interrupted")
  cat(alg, "stopped:", isTRUE(run$stopped), " interrupted:", identical(got, "interrupted"), "\n")
}
fit <- qkmeans(x, 4, threads = 2L)
stopifnot(identical(predict(fit, x), fit$cluster))
