#!/usr/bin/env bash
# Builds the core and engine (every source outside src/binding and src/init.cpp) with no R
# header on the include path, links tools/layout/engine_smoke.cpp against it and runs it.
set -euo pipefail
cd "$(dirname "$0")/../.."
eigen=$(Rscript -e 'cat(system.file("include", package = "RcppEigen"))')
out=.build-engine
mkdir -p "$out"
sources=$(cd src && find . -name '*.cpp' ! -path './binding/*' ! -name init.cpp | sed 's#^\./#src/#')
${CXX:-g++} -std=gnu++14 -O1 -ffp-contract=off -fno-fast-math -DEIGEN_DONT_PARALLELIZE -Isrc \
  -isystem "$eigen" $sources tools/layout/engine_smoke.cpp -o "$out/engine_smoke"
"$out/engine_smoke"
