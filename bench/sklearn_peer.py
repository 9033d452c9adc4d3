"""scikit-learn's KMeans as a benchmark peer: one fit from given starting centroids.

    /usr/bin/python3 bench/sklearn_peer.py DATA CENTRES N D K ALGORITHM MAX_ITER THREADS DTYPE

DATA and CENTRES hold little-endian doubles, row after row (N x D and K x D). The data are
cast to DTYPE (float32 or float64) before the clock starts. Prints one JSON object: the fit's
seconds, n_iter_, inertia_, the thread counts sklearn and the BLAS ran with, and the BLAS
library and kernel it loaded.
"""
import json
import os
import sys
import time
import warnings

import numpy as np
from threadpoolctl import threadpool_info, threadpool_limits
from sklearn.cluster import KMeans


def status_kib(field):
    with open("/proc/self/status") as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    return None


def reset_peak():
    # Writing 5 to clear_refs resets VmHWM, so the peak read after the fit is the fit's own.
    try:
        with open("/proc/self/clear_refs", "w") as f:
            f.write("5")
        return True
    except OSError:
        return False


def main():
    data, centres, n, d, k, algorithm, max_iter, threads, dtype = sys.argv[1:10]
    n, d, k, max_iter, threads = int(n), int(d), int(k), int(max_iter), int(threads)
    x = np.ascontiguousarray(np.fromfile(data, dtype="<f8").reshape(n, d).astype(dtype))
    init = np.ascontiguousarray(np.fromfile(centres, dtype="<f8").reshape(k, d).astype(dtype))

    def model(iters):
        return KMeans(n_clusters=k, init=init, n_init=1, max_iter=iters, tol=0,
                      algorithm=algorithm, copy_x=True)

    # OpenMP (sklearn's own loops) at the asked count; BLAS (its chunked gemm) at one thread.
    with threadpool_limits(limits=threads, user_api="openmp"), \
            threadpool_limits(limits=1, user_api="blas"):
        info = threadpool_info()
        try:
            from sklearn.utils._openmp_helpers import _openmp_effective_n_threads
            effective = int(_openmp_effective_n_threads())
        except ImportError:
            effective = None
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")
            # A one-iteration fit on a slice first: the thread pool and lazy imports are set up
            # before the timed fit, as they are in a process that clusters more than once.
            m = min(n, max(k, 2000))
            KMeans(n_clusters=k, init=init, n_init=1, max_iter=1, tol=0,
                   algorithm=algorithm).fit(x[:m])
            fit = model(max_iter)
            reset = reset_peak()
            rss = status_kib("VmRSS")
            t0 = time.perf_counter()
            fit.fit(x)
            seconds = time.perf_counter() - t0
            hwm = status_kib("VmHWM")

    blas = [p for p in info if p.get("user_api") == "blas"]
    omp = [p for p in info if p.get("user_api") == "openmp"]
    print(json.dumps({
        "seconds": seconds,
        "n_iter": int(fit.n_iter_),
        "inertia": float(fit.inertia_),
        "max_iter": max_iter,
        "threads_asked": threads,
        "threads": effective,
        "openmp_threads": [p["num_threads"] for p in omp],
        "blas_threads": [p["num_threads"] for p in blas],
        "blas": ", ".join("%s %s (%s)" % (p.get("internal_api"), p.get("version"), os.path.basename(p.get("filepath") or ""))
                          for p in blas) or "not seen by threadpoolctl",
        "blas_kernel": ", ".join(str(p.get("architecture")) for p in blas if p.get("architecture")) or None,
        "extra_peak_mib": (hwm - rss) / 1024 if reset and hwm and rss else None,
        "sklearn": __import__("sklearn").__version__,
        "dtype": dtype,
    }))


if __name__ == "__main__":
    main()
