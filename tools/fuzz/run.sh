#!/usr/bin/env bash
# Usage: tools/fuzz/run.sh SECONDS [TARGET...]
# Builds each libFuzzer target tools/fuzz/TARGET_fuzz.cpp with AddressSanitizer and
# UndefinedBehaviorSanitizer and runs it for SECONDS, starting from the seed inputs in
# tools/fuzz/corpus/TARGET. Inputs it discovers are kept in .fuzz/corpus/TARGET, and an
# input that fails is saved as .fuzz/TARGET-crash-* (rerun it with `.fuzz/TARGET FILE`).
# A new target is a new TARGET_fuzz.cpp with its seeds; the sources under src/ are on the
# include path, and so are Eigen's headers.
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${1:-60}
shift || true
targets=${*:-centroid_file}
out=.fuzz
mkdir -p "$out"

# clang with its libFuzzer runtime, whose Debian package carries clang's major version.
if ! command -v clang++ >/dev/null 2>&1; then bash tools/ensure_tools.sh 'command -v clang++' clang; fi
version=$(clang++ -dumpversion | cut -d. -f1)
printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }\n' > "$out/probe.cpp"
bash tools/ensure_tools.sh "clang++ -fsanitize=fuzzer $out/probe.cpp -o $out/probe" "libclang-rt-$version-dev"

eigen=$(Rscript -e 'cat(system.file("include", package = "RcppEigen"))' 2>/dev/null || true)
flags="-std=c++14 -g -O1 -fsanitize=fuzzer,address,undefined,float-cast-overflow -fno-sanitize-recover=all -D_GLIBCXX_ASSERTIONS -ffp-contract=off -Isrc"
if [ -n "$eigen" ]; then flags="$flags -isystem $eigen"; fi

for target in $targets; do
  echo "== fuzzing $target for ${seconds}s"
  clang++ $flags "tools/fuzz/${target}_fuzz.cpp" -o "$out/$target"
  mkdir -p "$out/corpus/$target"
  "$out/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
    -artifact_prefix="$out/$target-" -print_final_stats=1 \
    "$out/corpus/$target" "tools/fuzz/corpus/$target" 2> "$out/$target.log" \
    || { tail -n 60 "$out/$target.log"; echo "fuzzing $target found a failure" >&2; exit 1; }
  grep -E '^stat::number_of_executed_units|^Done' "$out/$target.log" || true
done
