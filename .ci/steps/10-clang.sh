#!/usr/bin/env bash
# The second compiler: the whole tree (library, tests, examples and
# benchmarks) built with clang 14, warnings as errors, and the test suite
# run against that build.
#
#   CLANG_BUILD  build directory (default build-clang)
set -euo pipefail
cd "$(dirname "$0")/../.."

build=${CLANG_BUILD:-build-clang}
cc=$(command -v clang-14 || command -v clang)
cxx=$(command -v clang++-14 || command -v clang++)
"$cxx" --version | head -n 1

cmake -S . -B "$build" -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" \
  -DVORNA_WERROR=ON >/dev/null
cmake --build "$build" -j "$(nproc)"
ctest --test-dir "$build" -j 8 --output-on-failure
