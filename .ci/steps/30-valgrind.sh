#!/usr/bin/env bash
# The test programs under valgrind memcheck: no invalid access, no use of
# uninitialised memory, and no definite leak once Vorna_Exit has run.
#
# vorna_tests runs in parallel shards (GoogleTest sharding), beside them the
# soak program with fewer random operations and the replays of the three fuzz
# targets' seed corpora.  The scale tests (their own program, label "scale")
# are left out, as in the sanitizer build.  Every process writes its own log, forked children
# included: the tests that end a child on purpose (exit from inside the
# library) leave its memory allocated by design, so a child's log counts
# memory errors only, while every other process must be clean of leaks as
# well.
#
#   VALGRIND_BUILD  build directory (default build, the README's)
#   VALGRIND_JOBS   parallel shards (default: nproc, at most 8)
#   VALGRIND_FILTER GoogleTest filter for vorna_tests (default: all)
set -euo pipefail
cd "$(dirname "$0")/../.."

build=${VALGRIND_BUILD:-build}
jobs=${VALGRIND_JOBS:-$(( $(nproc) < 8 ? $(nproc) : 8 ))}
filter=${VALGRIND_FILTER:-*}

cmake -S . -B "$build" >/dev/null
cmake --build "$build" -j "$(nproc)"

logs="$build/valgrind"
rm -rf "$logs"
mkdir -p "$logs"

# A large main stack: the soak program recurses 20,000 levels deep.
memcheck() {  # memcheck NAME COMMAND...
  local name=$1
  shift
  valgrind --tool=memcheck --error-exitcode=1 --leak-check=full \
    --errors-for-leak-kinds=definite --show-leak-kinds=definite \
    --main-stacksize=268435456 --num-callers=30 \
    --log-file="$logs/$name.%p.log" "$@"
}

status=0
pids=()
for ((i = 0; i < jobs; i++)); do
  GTEST_TOTAL_SHARDS=$jobs GTEST_SHARD_INDEX=$i \
    memcheck "tests-$i" "$build/tests/vorna_tests" --gtest_filter="$filter" \
    >"$logs/tests-$i.out" 2>&1 &
  pids+=($!)
done
VORNA_SOAK_OPS=100000 memcheck soak "$build/tests/vorna_soak" >"$logs/soak.out" 2>&1 &
pids+=($!)
memcheck replay "$build/tests/vorna_fuzz_replay" fuzz/corpus >"$logs/replay.out" 2>&1 &
pids+=($!)
memcheck cpp-replay "$build/tests/vorna_cpp_fuzz_replay" fuzz/cpp-corpus >"$logs/cpp-replay.out" 2>&1 &
pids+=($!)
memcheck load-replay "$build/tests/vorna_load_fuzz_replay" fuzz/corpus-load >"$logs/load-replay.out" 2>&1 &
pids+=($!)
for pid in "${pids[@]}"; do wait "$pid" || status=1; done

# A log is a child's when its parent's pid names another log.
declare -A started
for log in "$logs"/*.log; do
  pid=${log%.log}
  started[${pid##*.}]=1
done
for log in "$logs"/*.log; do
  parent=$(sed -n 's/^==[0-9]*== Parent PID: \([0-9]*\)$/\1/p' "$log")
  errors=$(sed -n 's/^==[0-9]*== ERROR SUMMARY: \([0-9]*\) errors.*/\1/p' "$log" | tail -n 1)
  leaks=$(grep -c 'are definitely lost in loss record' "$log" || true)
  if [ -n "$parent" ] && [ -n "${started[$parent]:-}" ]; then
    errors=$(( ${errors:-0} - leaks ))
  fi
  if [ "${errors:-0}" -ne 0 ]; then
    echo "valgrind: errors in $log"
    cat "$log"
    status=1
  fi
done

if [ "$status" -ne 0 ]; then
  for out in "$logs"/*.out; do
    if grep -q -e 'FAILED' -e 'Failure' "$out"; then
      echo "--- $out"
      cat "$out"
    fi
  done
  echo "valgrind: failed (logs in $logs)"
  exit 1
fi
echo "valgrind: $(ls "$logs"/*.log | wc -l) processes checked, no errors"
