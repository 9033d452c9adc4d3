#!/usr/bin/env bash
# Builds the core and engine (every source outside src/binding and src/init.cpp) with no R
# header on the include path, links tools/layout/engine_smoke.cpp against it and runs it.
# Extra compiler flags come from ENGINE_FLAGS (OpenMP by default; the thread sanitizer build
# passes its own), the compiler from CXX.
set -euo pipefail
cd "$(dirname "$0")/../.."
eigen=$(Rscript -e 'cat(system.file("include", package = "RcppEigen"))')
out=.build-engine
mkdir -p "$out"
sources=$(cd src && find . -name '*.cpp' ! -path './binding/*' ! -name init.cpp | sed 's#^\./#src/#')
flags=${ENGINE_FLAGS:--fopenmp}
name=${ENGINE_NAME:-engine_smoke}
# One object per source, built side by side.
objs=()
for src in $sources tools/layout/engine_smoke.cpp; do
  obj="$out/$name-$(echo "$src" | tr '/' '_').o"
  objs+=("$obj")
  ${CXX:-g++} -std=gnu++14 -O1 -ffp-contract=off -fno-fast-math -DEIGEN_DONT_PARALLELIZE $flags \
    -Isrc -isystem "$eigen" -c "$src" -o "$obj" &
  while [ "$(jobs -r | wc -l)" -ge "$(nproc)" ]; do wait -n; done
done
wait
${CXX:-g++} $flags "${objs[@]}" ${ENGINE_LDFLAGS:-} -o "$out/$name"
"$out/$name"
