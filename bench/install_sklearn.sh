#!/bin/sh
# scikit-learn for the benchmark's Python peer: Debian's python3-sklearn under Debian's own
# /usr/bin/python3 (a python3 earlier on PATH may not see Debian's packages), and a private
# OpenBLAS unpacked into DIR for that subprocess alone. The system BLAS (which R uses too) is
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

lib="$dir/usr/lib/x86_64-linux-gnu/openblas-pthread"
if [ ! -e "$lib/libblas.so.3" ]; then
  tmp=$(mktemp -d)
  if command -v apt-get >/dev/null 2>&1 && (cd "$tmp" && apt-get download -q libopenblas0-pthread >/dev/null 2>&1); then
    mkdir -p "$dir" && dpkg -x "$tmp"/libopenblas0-pthread_*.deb "$dir"
  fi
  rm -rf "$tmp"
  [ -e "$lib/libblas.so.3" ] ||
    echo "OpenBLAS could not be had: the sklearn peer runs with the system BLAS"
fi
exit 0
