#!/usr/bin/env bash
# clang-tidy with the checks of .clang-tidy (bugprone, performance, function
# size and cognitive complexity), every finding an error, over the library's
# sources, every public header on its own (vorna.h as C11 and as C++, the C++
# layer as C++17), the fuzz target, the C demo and the Python package's
# extension module with its headers.  The tests, examples and
# benchmarks are left out: gtest's macros and the benchmarks' long main
# functions would drown the findings that matter.
#
#   TIDY_BUILD  build directory for the compile commands (default build-tidy)
set -euo pipefail
cd "$(dirname "$0")/../.."

build=${TIDY_BUILD:-build-tidy}
tidy=$(command -v clang-tidy-14 || command -v clang-tidy || true)
if [ -z "$tidy" ]; then
  echo "clang-tidy: not installed (apt-get install clang-tidy)" >&2
  exit 1
fi

# Configured only, never built: the compile commands are all it needs.
cmake -S . -B "$build" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_EXPORT_COMPILE_COMMANDS=ON -DVORNA_BUILD_PYTHON=ON >/dev/null

run() { "$tidy" --quiet --warnings-as-errors='*' "$@" 2>/dev/null; }
export -f run
export tidy

status=0
sources=(src/*.cpp fuzz/*.cpp examples/demo.c)
printf '%s\n' "${sources[@]}" |
  xargs -P "$(nproc)" -I{} bash -c 'run -p "$0" "{}"' "$build" || status=1
for source in python/src/*.cpp; do
  run --header-filter='python/src/.*' -p "$build" "$source" || status=1
done
headers=$(find include -name '*.hpp' | sort)
for header in include/*.h; do
  run "$header" -- -x c -std=c11 -Iinclude || status=1
  run "$header" -- -x c++ -std=c++17 -Iinclude || status=1
done
for header in $headers; do
  run --header-filter='include/.*' "$header" -- -x c++ -std=c++17 -Iinclude || status=1
done

count=$(( ${#sources[@]} + $(ls include/*.h | wc -l) + $(echo "$headers" | wc -w) + $(ls python/src/* | wc -l) ))
if [ "$status" -ne 0 ]; then
  echo "clang-tidy: findings above" >&2
  exit 1
fi
echo "clang-tidy: $count files, no findings"
