#!/usr/bin/env bash
# The include graph the layout promises: only src/binding/ (and R's entry point, src/init.cpp)
# may include R or Rcpp headers, and nothing outside src/binding/ includes a file from it.
set -u
cd "$(dirname "$0")/../../src" || exit 1
status=0
core=$(find . -path ./binding -prune -o \( -name '*.h' -o -name '*.cpp' -o -name '*.inc' \) -print | grep -v '^\./init\.cpp$')
r_headers=$(grep -nE '#include[[:space:]]*[<"](Rcpp|RcppEigen|R\.h|Rinternals|Rdefines|Rmath|R_ext/)' $core)
if [ -n "$r_headers" ]; then
  echo "R headers outside src/binding:"; echo "$r_headers"; status=1
fi
upward=$(grep -nE '#include[[:space:]]*"binding/' $core)
if [ -n "$upward" ]; then
  echo "includes of src/binding from below it:"; echo "$upward"; status=1
fi
[ $status -eq 0 ] && echo "include graph: R headers only in src/binding, nothing includes it from below"
exit $status
