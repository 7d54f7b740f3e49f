#!/usr/bin/env bash
# Differential fuzzing for a bounded time: the libFuzzer target decodes its
# inputs into library calls and checks every result against truth tables and
# every step against the invariant checker.  Any crash, leak, failure report
# or wrong result fails the step; libFuzzer leaves the input that caused it
# in $FUZZ_BUILD/artifacts/.
#
#   FUZZ_SECONDS  time to fuzz (default 90)
#   FUZZ_BUILD    build directory (default build-fuzz)
set -euo pipefail
cd "$(dirname "$0")/../.."

seconds=${FUZZ_SECONDS:-90}
build=${FUZZ_BUILD:-build-fuzz}

cmake -S fuzz -B "$build" -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build" -j "$(nproc)"

# New inputs go to a scratch corpus; the committed seeds are only read.
mkdir -p "$build/corpus" "$build/artifacts"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  "$build/vorna_fuzz" -max_total_time="$seconds" -timeout=20 -max_len=2048 \
    -len_control=0 -print_final_stats=1 -artifact_prefix="$build/artifacts/" \
    "$build/corpus" fuzz/corpus
