#!/usr/bin/env bash
# The test suite built for debugging (-O0, assertions on), warnings as
# errors: the code paths and test settings of a Debug build, among them the
# soak program's number of operations for it.  The scale tests (label
# "scale") run in the optimised builds only, as under the sanitizers.
#
#   DEBUG_BUILD  build directory (default build-debug)
set -euo pipefail
cd "$(dirname "$0")/../.."

build=${DEBUG_BUILD:-build-debug}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug -DVORNA_WERROR=ON \
  -DVORNA_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j "$(nproc)"
ctest --test-dir "$build" -j 8 --output-on-failure -LE scale
