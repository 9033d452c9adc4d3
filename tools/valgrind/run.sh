#!/usr/bin/env bash
# Runs the test files in R under valgrind memcheck, but those of tools/valgrind/skip, against
# the package installed in .rlib (VALGRIND_ALL=1: every file). Fails on a failing test, on any
# memcheck error and on any block definitely lost.
# R's own allocations are still reachable at exit and are not reported; no suppression is
# needed on this machine (R 4.2, valgrind 3.19). Should R's own noise ever appear, add a
# narrow entry to tools/valgrind/quarvel.supp (named after the R function it covers).
set -euo pipefail
cd "$(dirname "$0")/../.."
bash tools/ensure_tools.sh 'command -v valgrind' valgrind
options="--error-exitcode=3 --leak-check=full --errors-for-leak-kinds=definite --show-leak-kinds=definite"
if [ -s tools/valgrind/quarvel.supp ]; then options="$options --suppressions=tools/valgrind/quarvel.supp"; fi
# valgrind emulates a processor without AVX-512; the kernel tests then expect no such set.
export QUARVEL_UNDER_VALGRIND=1
# Every test file but those of tools/valgrind/skip (all of them with VALGRIND_ALL=1).
if [ "${VALGRIND_ALL:-0}" != 1 ]; then
  skip=" $(sed -e 's/#.*//' tools/valgrind/skip | tr -s ' \n' ' ') "
  run=""
  for f in tests/testthat/test-*.R; do
    name=$(basename "$f" .R)
    name=${name#test-}
    case "$skip" in *" $name "*) ;; *) run="$run $name" ;; esac
  done
  export QUARVEL_TEST_FILES=$run
  echo "valgrind runs:$run"
fi
R -d "valgrind $options" --vanilla --no-echo -f tools/run_tests.R
