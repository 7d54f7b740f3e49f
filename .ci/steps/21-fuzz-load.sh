#!/usr/bin/env bash
# Fuzzing the C++ layer's file loader (vorna::load) for a bounded time:
# every input must load the functions the file describes or throw
# vorna::file_error and leave the session as it was.  Any crash, leak,
# other exception or wrong function fails the step; libFuzzer leaves the
# input that caused it in $FUZZ_BUILD/artifacts-load/.
#
#   FUZZ_LOAD_SECONDS  time to fuzz (default 60)
#   FUZZ_BUILD         build directory (default build-fuzz, shared with 20-fuzz.sh)
set -euo pipefail
cd "$(dirname "$0")/../.."

seconds=${FUZZ_LOAD_SECONDS:-60}
build=${FUZZ_BUILD:-build-fuzz}

cmake -S fuzz -B "$build" -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build" -j "$(nproc)" --target load_fuzz

# New inputs go to a scratch corpus; the committed seeds are only read.
mkdir -p "$build/corpus-load" "$build/artifacts-load"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  "$build/load_fuzz" -max_total_time="$seconds" -timeout=20 -max_len=4096 \
    -print_final_stats=1 -artifact_prefix="$build/artifacts-load/" \
    "$build/corpus-load" fuzz/corpus-load
