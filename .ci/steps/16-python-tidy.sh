#!/usr/bin/env bash
# clang-tidy over the Python package's extension module (python/src), with
# the checks of .clang-tidy, every finding an error, its own headers
# included.  Uses the compile commands of the clang-tidy step's build.
#
#   TIDY_BUILD  build directory for the compile commands (default build-tidy)
set -euo pipefail
cd "$(dirname "$0")/../.."

build=${TIDY_BUILD:-build-tidy}
tidy=$(command -v clang-tidy-14 || command -v clang-tidy || true)
if [ -z "$tidy" ]; then
  echo "python tidy: clang-tidy not installed (apt-get install clang-tidy)" >&2
  exit 1
fi
cmake -S . -B "$build" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_EXPORT_COMPILE_COMMANDS=ON -DVORNA_BUILD_PYTHON=ON >/dev/null

status=0
for source in python/src/*.cpp; do
  "$tidy" --quiet --warnings-as-errors='*' --header-filter='python/src/.*' -p "$build" "$source" \
    2>/dev/null || status=1
done
if [ "$status" -ne 0 ]; then
  echo "python tidy: findings above" >&2
  exit 1
fi
echo "python tidy: $(ls python/src/*.cpp python/src/*.hpp | wc -l) files, no findings"
