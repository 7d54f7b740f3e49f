#!/usr/bin/env bash
# Runs one libFuzzer target of fuzz/ for a bounded time, for the fuzz steps:
#
#   .ci/fuzz-target.sh TARGET SEEDS SCRATCH ARTIFACTS SECONDS [libFuzzer options]
#
# builds TARGET in $FUZZ_BUILD (default build-fuzz), fuzzes from the
# committed seed corpus SEEDS (only read) into the scratch corpus
# $FUZZ_BUILD/SCRATCH, and leaves an input that fails in $FUZZ_BUILD/ARTIFACTS/.
# Any crash, leak, sanitizer report or finding of the target fails it.
set -euo pipefail
cd "$(dirname "$0")/.."

target=$1 seeds=$2 scratch=$3 artifacts=$4 seconds=$5
shift 5
build=${FUZZ_BUILD:-build-fuzz}

cmake -S fuzz -B "$build" -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build" -j "$(nproc)" --target "$target"

mkdir -p "$build/$scratch" "$build/$artifacts"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  "$build/$target" -max_total_time="$seconds" -timeout=20 -print_final_stats=1 \
    -artifact_prefix="$build/$artifacts/" "$@" "$build/$scratch" "$seeds"
