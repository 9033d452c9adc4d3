#!/bin/sh
# The benchmark's Python peers: Debian's python3-sklearn and python3-faiss under Debian's own
# /usr/bin/python3 (a python3 earlier on PATH may not see Debian's packages), and private
# OpenBLAS builds unpacked into DIR for those subprocesses alone (pthreads for sklearn, OpenMP
# for faiss, as Debian builds each to run). The system BLAS (which R uses too) is
# left as it is: installing OpenBLAS system-wide would change R's BLAS for everyone.
# Whatever cannot be had is reported; the benchmark then runs without it.
#   sh bench/install_sklearn.sh DIR
dir=${1:-.rlib-bench/openblas}
py=/usr/bin/python3
have_sklearn() { "$py" -c 'import sklearn, threadpoolctl' >/dev/null 2>&1; }

if ! have_sklearn; then
  if command -v apt-get >/dev/null 2>&1 && [ "$(id -u)" = 0 ]; then
    echo "Installing python3-sklearn and python3-threadpoolctl with apt-get"
    export DEBIAN_FRONTEND=noninteractive
    apt-get install -y -q --no-install-recommends python3-sklearn python3-threadpoolctl >/dev/null 2>&1 ||
      { apt-get update -q >/dev/null 2>&1 &&
        apt-get install -y -q --no-install-recommends python3-sklearn python3-threadpoolctl >/dev/null 2>&1; }
  fi
  have_sklearn || { echo "scikit-learn is not available to $py: the sklearn peer is left out"; exit 0; }
fi

if ! "$py" -c 'import faiss' >/dev/null 2>&1; then
  if command -v apt-get >/dev/null 2>&1 && [ "$(id -u)" = 0 ]; then
    echo "Installing python3-faiss with apt-get"
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends python3-faiss >/dev/null 2>&1
  fi
  "$py" -c 'import faiss' >/dev/null 2>&1 || echo "faiss is not available to $py: the faiss peer is left out"
fi

# unpack PACKAGE FOLDER: Debian's OpenBLAS build PACKAGE into DIR, once.
unpack() {
  lib="$dir/usr/lib/x86_64-linux-gnu/$2"
  [ -e "$lib/libblas.so.3" ] && return 0
  tmp=$(mktemp -d)
  if command -v apt-get >/dev/null 2>&1 && (cd "$tmp" && apt-get download -q "$1" >/dev/null 2>&1); then
    mkdir -p "$dir" && dpkg -x "$tmp"/"$1"_*.deb "$dir"
  fi
  rm -rf "$tmp"
  [ -e "$lib/libblas.so.3" ] || echo "$1 could not be had: its peer runs with the system BLAS"
}
unpack libopenblas0-pthread openblas-pthread
unpack libopenblas0-openmp openblas-openmp
exit 0
