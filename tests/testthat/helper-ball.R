# Helpers for the Ball k-means tests.

# The ring driver written again in R, one float rounding per operation, from the algorithm's
# description: an independent check of the counts and of the skipping rules. Exact for data
# with one column (then every dot product is a single rounded product, whatever the order of
# the matrix library's sums). `transposed = FALSE` reads the ring bounds from the entry the
# neighbour test used instead, to show that the choice is observable.
ball_ring_model <- function(x, seeds, max_iter, tol = 0, transposed = TRUE) {
  x <- matrix(f32(x), nrow(x)); cen <- matrix(f32(seeds), nrow(seeds))
  n <- nrow(x); d <- ncol(x); k <- nrow(cen)
  fsum <- function(v) { s <- 0; for (a in v) s <- f32(s + a); s }
  dist <- function(a, b) f32(sqrt(fsum(f32(f32(a - b)^2))))
  expanded <- function(a, b) {
    out <- matrix(0, nrow(a), nrow(b))
    for (i in seq_len(nrow(a))) for (j in seq_len(nrow(b)))
      out[i, j] <- f32(f32(-2 * fsum(f32(a[i, ] * b[j, ])) + fsum(f32(a[i, ]^2))) + fsum(f32(b[j, ]^2)))
    out
  }
  first_min <- function(v) { b <- 1; for (c in seq_along(v)) if (v[c] < v[b]) b <- c; b }
  count <- n * k
  s <- expanded(x, cen)
  labels <- apply(s, 1, first_min)
  members <- lapply(seq_len(k), function(j) which(labels == j))
  nbrs <- rep(list(integer(0)), k); mdists <- rep(list(numeric(0)), k)
  radii <- shifts <- numeric(k); cd <- matrix(0, k, k)
  changed <- rep(FALSE, k); newc <- matrix(0, k, d); it <- 0L
  if (max_iter > 0) {
    prev <- changed
    repeat {
      snap <- members; it <- it + 1L
      for (i in seq_len(k)) {
        if (!(changed[i] || it == 1)) { newc[i, ] <- cen[i, ]; next }
        acc <- rep(0, d)
        for (p in snap[[i]]) acc <- f32(acc + x[p, ])
        newc[i, ] <- if (length(snap[[i]])) f32(acc / length(snap[[i]])) else acc
      }
      sh <- vapply(seq_len(k), function(i) dist(newc[i, ], cen[i, ]), 0)
      if (tol >= f32(sqrt(f32(fsum(f32(sh^2)) / k)))) break
      shifts <- sh; cen[] <- newc; count <- count + k * k
      for (i in seq_len(k)) if (changed[i] || it == 1) {
        mdists[[i]] <- vapply(snap[[i]], function(p) dist(cen[i, ], x[p, ]), 0)
        radii[i] <- max(c(0, mdists[[i]]))
        count <- count + length(snap[[i]])
      }
      if (it == 1) {
        cd[] <- suppressWarnings(f32(sqrt(expanded(cen, cen))))
      } else {
        for (i in seq_len(k)) for (j in seq_len(k)) {
          f <- cd[i, j]
          cd[i, j] <- if (!is.na(f) && f >= f32(f32(2 * radii[i] + shifts[i]) + shifts[j]))
            f32(f32(f - shifts[i]) - shifts[j]) else dist(cen[i, ], cen[j, ])
        }
      }
      changed[] <- FALSE
      for (i in seq_len(k)) {
        is_nb <- function(v) !is.na(v) && v != 0 && f32(2 * radii[i] - v) >= 0
        nb <- i; seen <- rep(FALSE, k); seen[i] <- TRUE
        for (c in nbrs[[i]][-1]) { seen[c] <- TRUE; if (is_nb(cd[i, c])) nb <- c(nb, c) }
        for (c in which(!seen)) if (is_nb(cd[i, c])) nb <- c(nb, c)
        nb <- c(i, nb[-1][order(cd[i, nb[-1]])])
        m <- length(nb)
        if (radii[i] == 0) next
        old <- nbrs[[i]]; nbrs[[i]] <- nb
        if (identical(old, nb) && !any(prev[nb])) next
        if (m == 1) next
        rb <- vapply(nb[-1], function(c) f32(0.5 * (if (transposed) cd[c, i] else cd[i, c])), 0)
        rings <- rep(list(integer(0)), m - 1)
        for (p in seq_along(mdists[[i]])) {
          v <- mdists[[i]][p]
          for (j in seq_len(m - 1)) if (rb[j] < v && (j == m - 1 || v <= rb[j + 1])) {
            rings[[j]] <- c(rings[[j]], snap[[i]][p]); break
          }
        }
        for (j in seq_len(m - 1)) for (p in rings[[j]]) {
          count <- count + j + 1
          target <- nb[first_min(vapply(nb[seq_len(j + 1)], function(c) dist(x[p, ], cen[c, ]), 0))]
          if (labels[p] != target) {
            changed[c(i, target)] <- TRUE
            members[[labels[p]]] <- members[[labels[p]]][-match(p, members[[labels[p]]])]
            members[[target]] <- c(members[[target]], p)
            labels[p] <- target
          }
        }
      }
      if (it == max_iter) break
      prev <- changed
    }
  }
  list(iterations = it, distance_calculations = count, centroids = newc, labels = labels)
}

# Runs the registered Ball routine with "sequential" seeding.
ball_seq <- function(x, k, max_iter = 100L, tol = 0, return_cluster = FALSE) {
  cpp_ball_kmeans(x, k, tol, max_iter, "sequential", 0L, return_cluster)
}
