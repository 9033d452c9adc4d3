"""faiss's k-means as a benchmark peer: one training run from given starting centroids.

    /usr/bin/python3 bench/faiss_peer.py DATA CENTRES N D K ITERATIONS THREADS

DATA and CENTRES hold little-endian doubles, row after row (N x D and K x D), cast to float32
(faiss computes in float32 only) before the clock starts. faiss runs a fixed number of
iterations with no convergence test, so the caller passes the iteration count of the run it is
compared with. max_points_per_centroid is set above N so that faiss trains on every point (by
default it samples 256 points per centroid). Prints one JSON object: the training's seconds,
the iterations, the objective faiss reports, the thread count, and the BLAS that was loaded.
"""
import json
import os
import sys
import time

import numpy as np
import faiss


def blas_loaded():
    # faiss's distances go through sgemm: which BLAS answered matters to its time.
    try:
        from threadpoolctl import threadpool_info
        blas = [p for p in threadpool_info() if p.get("user_api") == "blas"]
        return ", ".join("%s %s (%s)" % (p.get("internal_api"), p.get("version"),
                                         os.path.basename(p.get("filepath") or "")) for p in blas) or None
    except ImportError:
        return None


def main():
    data, centres, n, d, k, iterations, threads = sys.argv[1:8]
    n, d, k, iterations, threads = int(n), int(d), int(k), int(iterations), int(threads)
    x = np.ascontiguousarray(np.fromfile(data, dtype="<f8").reshape(n, d).astype("float32"))
    init = np.ascontiguousarray(np.fromfile(centres, dtype="<f8").reshape(k, d).astype("float32"))
    faiss.omp_set_num_threads(threads)

    def model(niter):
        km = faiss.Kmeans(d, k, niter=niter, verbose=False, spherical=False, seed=1,
                          min_points_per_centroid=1, max_points_per_centroid=n + 1)
        return km

    # One iteration on a slice first: thread pools and lazy set-up happen before the clock.
    m = min(n, max(k, 2000))
    model(1).train(x[:m], init_centroids=init)
    km = model(iterations)
    t0 = time.perf_counter()
    km.train(x, init_centroids=init)
    seconds = time.perf_counter() - t0
    objective = km.obj[-1] if len(km.obj) else float("nan")
    print(json.dumps({
        "seconds": seconds,
        "n_iter": iterations,
        "inertia": float(objective),
        "threads": int(faiss.omp_get_max_threads()),
        "blas": blas_loaded() or "not seen by threadpoolctl",
        "faiss": faiss.__version__,
        "dtype": "float32",
    }))


if __name__ == "__main__":
    main()
