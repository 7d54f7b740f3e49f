#!/usr/bin/env bash
# The thread tests (tests/threads/, the program vorna_thread_tests) built
# alone with ThreadSanitizer, the library and the test support with them,
# and run: sessions used by several threads at once, each its own or one
# passed from thread to thread.  A data race fails the step, in the program
# itself or in the children its tests run (their standard error must stay
# empty), and so does any failing test.  g++, because it links the
# sanitizer's runtime into the shared library too.
#
#   TSAN_BUILD  build directory (default build-tsan)
set -euo pipefail
cd "$(dirname "$0")/../.."

build=${TSAN_BUILD:-build-tsan}
flags="-fsanitize=thread -fno-omit-frame-pointer"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread \
  -DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=thread -DVORNA_BUILD_BENCH=OFF -DVORNA_BUILD_EXAMPLES=OFF \
  -DVORNA_BUILD_PYTHON=OFF -DVORNA_WERROR=ON >/dev/null
cmake --build "$build" -j "$(nproc)" --target vorna_thread_tests
TSAN_OPTIONS="halt_on_error=1 exitcode=66 second_deadlock_stack=1" "$build/tests/vorna_thread_tests"
