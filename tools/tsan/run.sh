#!/usr/bin/env bash
# The engine under ThreadSanitizer: the R-free engine smoke test (every algorithm on 1 to 4
# threads) built with clang, LLVM's OpenMP runtime (whose synchronisation the sanitizer
# understands, unlike libgomp's) and -fsanitize=thread; any report fails the run.
set -euo pipefail
cd "$(dirname "$0")/../.."
bash tools/ensure_tools.sh "command -v clang++-14 || command -v clang++" clang
bash tools/ensure_tools.sh "test -e /usr/lib/llvm-14/lib/libomp.so" libomp-14-dev
bash tools/ensure_tools.sh "ls /usr/lib/llvm-14/lib/clang/*/lib/linux/libclang_rt.tsan-x86_64.a" libclang-rt-14-dev
cxx=$(command -v clang++-14 || command -v clang++)
export CXX=$cxx
export ENGINE_NAME=engine_tsan
export ENGINE_FLAGS="-fopenmp=libomp -fsanitize=thread -g"
export ENGINE_LDFLAGS="-L/usr/lib/llvm-14/lib -Wl,-rpath,/usr/lib/llvm-14/lib"
# Archer tells the sanitizer about the OpenMP runtime's own barriers and task hand-offs.
export OMP_TOOL_LIBRARIES=/usr/lib/llvm-14/lib/libarcher.so
export ARCHER_OPTIONS="verbose=1"
export TSAN_OPTIONS="halt_on_error=1 exitcode=66 ignore_noninstrumented_modules=1"
export OMP_NUM_THREADS=4
bash tools/layout/engine_smoke.sh
