#!/usr/bin/env bash
# Fuzzing the C++ layer for a bounded time: the libFuzzer target decodes its
# inputs into operations on sessions and handles, checks every handle's
# function against truth tables and the library's records against the
# invariant checker, and provokes misuses that must throw exactly their
# exception.  Any crash, leak, sanitizer report, wrong result or unexpected
# exception fails the step; libFuzzer leaves the input that caused it in
# $FUZZ_BUILD/artifacts-cpp/.
#
#   FUZZ_CPP_SECONDS  time to fuzz (default 60)
#   FUZZ_BUILD        build directory (default build-fuzz, shared with 20-fuzz.sh)
set -euo pipefail
cd "$(dirname "$0")/../.."

exec .ci/fuzz-target.sh vorna_cpp_fuzz fuzz/cpp-corpus cpp-corpus artifacts-cpp "${FUZZ_CPP_SECONDS:-60}" -max_len=1024 -len_control=0
