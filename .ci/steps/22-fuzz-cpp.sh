#!/usr/bin/env bash
# Fuzzing the C++ layer for a bounded time: the libFuzzer target decodes its
# inputs into operations on sessions and handles, checks every handle's
# function against truth tables and the library's records against the
# invariant checker, and provokes misuses that must throw exactly their
# exception.  Any crash, leak, sanitizer report, wrong result or unexpected
# exception fails the step; libFuzzer leaves the input that caused it in
# $FUZZ_BUILD/artifacts-cpp/.
#
#   FUZZ_CPP_SECONDS  time to fuzz (default 90)
#   FUZZ_BUILD        build directory (default build-fuzz, shared with 20-fuzz.sh)
set -euo pipefail
cd "$(dirname "$0")/../.."

seconds=${FUZZ_CPP_SECONDS:-90}
build=${FUZZ_BUILD:-build-fuzz}

cmake -S fuzz -B "$build" -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build" -j "$(nproc)" --target vorna_cpp_fuzz

# New inputs go to a scratch corpus; the committed seeds are only read.
mkdir -p "$build/cpp-corpus" "$build/artifacts-cpp"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  "$build/vorna_cpp_fuzz" -max_total_time="$seconds" -timeout=20 -max_len=1024 \
    -len_control=0 -print_final_stats=1 -artifact_prefix="$build/artifacts-cpp/" \
    "$build/cpp-corpus" fuzz/cpp-corpus
