#!/usr/bin/env bash
# Benchmark smoke run: queens 6, the game of life's relation on 3x3 cells, a
# generated 6-bit multiplier (also built twice in one session, and read in
# depth-first gate order), the Hamiltonian cycles of the 4x4 grid and, where
# the benchmark circuits are at hand, circuit c17, built against vorna (the C
# client and the C++ client), against BuDDy and, when the build has them
# (VORNA_CUDD_DIR), against CUDD, must agree (queens 6 must find its 4
# solutions, the 4x4 grid its 6 cycles, each in both directions); the
# libraries with complement edges, vorna and CUDD, must also agree on those
# node counts.  So must the reachability fixed point of Milner's scheduler
# with 8 cyclers, through the C++ layer and BuDDy.  The multiplier
# sifted by BuDDy (and by the C++ client, when it is built to reorder) keeps
# its functions; a session at a small memory limit throws and then builds a
# smaller adder.  Reuses the build directory of the test command, building
# only what is missing.
set -euo pipefail
cd "$(dirname "$0")/../.."

build=${BENCH_BUILD:-build}  # the test command's build directory
[ -f "$build/CMakeCache.txt" ] || cmake -S . -B "$build"
# The CUDD programs, when the build directory was configured with VORNA_CUDD_DIR.
cudd_targets=()
if cmake --build "$build" --target help | grep -q 'queens-cudd'; then
  cudd_targets=(queens-cudd circuit-cudd life-cudd hamilton-cudd)
fi
if ! cmake --build "$build" -j 8 --target queens-vorna queens-vornacpp queens-buddy circuit-vorna \
    circuit-vornacpp circuit-buddy reach-vornacpp reach-buddy life-vorna life-vornacpp life-buddy memlimit \
    hamilton-vorna hamilton-vornacpp hamilton-buddy gencircuit "${cudd_targets[@]}"; then
  echo "bench smoke: cannot build the benchmark programs (BuDDy missing? apt-get install libbdd-dev," >&2
  echo "then configure $build again)" >&2
  exit 1
fi

# The lines that must be equal: the results, not the timings.
results() {
  local out
  if ! out=$("$@"); then
    echo "bench smoke: $* failed" >&2
    exit 1
  fi
  grep -E '^(solutions|states|steps|nodes|output_nodes|checksum):' <<<"$out" || true
}

# The node counts with complement edges, which vorna and CUDD share.
complement() {
  local out
  if ! out=$("$@"); then
    echo "bench smoke: $* failed" >&2
    exit 1
  fi
  grep -E '^(complement_nodes|complement_output_nodes):' <<<"$out" || true
}

# check NAME PROGRAM ARGS...: every build of PROGRAM there is gives BuDDy's
# results, and those with complement edges the C client's node counts.
check() {
  local name=$1 program=$2; shift 2
  local buddy mine build_of own theirs
  buddy=$(results "$build/bench/$program-buddy" "$@")
  [ -n "$buddy" ] || { echo "bench smoke: $name: no results from BuDDy" >&2; exit 1; }
  own=""
  for build_of in vorna vornacpp cudd; do
    [ -x "$build/bench/$program-$build_of" ] || continue
    [ "$build_of" != cudd ] || [ ${#cudd_targets[@]} -gt 0 ] || continue
    mine=$(results "$build/bench/$program-$build_of" "$@")
    if [ "$mine" != "$buddy" ]; then
      echo "bench smoke: $name differs between $program-$build_of and BuDDy" >&2
      diff <(echo "$mine") <(echo "$buddy") >&2 || true
      exit 1
    fi
    theirs=$(complement "$build/bench/$program-$build_of" "$@")
    if [ -z "$own" ]; then
      own=$theirs
    elif [ "$theirs" != "$own" ]; then
      echo "bench smoke: $name: $program-$build_of counts other nodes with complement edges" >&2
      diff <(echo "$theirs") <(echo "$own") >&2 || true
      exit 1
    fi
  done
  echo "bench smoke: $name agrees ($(echo "$buddy" | tr '\n' ' '))"
}

check "queens 6" queens 6
check "reach 8" reach 8
grep -qx 'solutions: 4' <<<"$("$build/bench/queens-vorna" 6)" ||
  { echo "bench smoke: queens 6 must have 4 solutions" >&2; exit 1; }
"$build/examples/gencircuit" multiplier 6 "$build/bench/multiplier6.bench"
check "circuit multiplier 6 (generated)" circuit "$build/bench/multiplier6.bench"
check "circuit multiplier 6 built twice" circuit --twice "$build/bench/multiplier6.bench"
check "circuit multiplier 6 in depth-first gate order" circuit --gate-order=depth-first "$build/bench/multiplier6.bench"
check "hamilton 4x4" hamilton 4
grep -qx 'solutions: 12' <<<"$("$build/bench/hamilton-vornacpp" 4)" ||
  { echo "bench smoke: the 4x4 grid has 6 Hamiltonian cycles, 12 directed" >&2; exit 1; }
check "life 3x3" life 3
grep -qx 'functional: yes' <<<"$("$build/bench/life-vorna" 3)" ||
  { echo "bench smoke: life 3x3 must give every state one successor" >&2; exit 1; }

# Reordering keeps the functions: the checksum of the multiplier stays.
checksum=$(grep '^checksum:' <<<"$("$build/bench/circuit-buddy" "$build/bench/multiplier6.bench")")
for how in auto once; do
  for build_of in buddy vornacpp ${cudd_targets[@]:+cudd}; do
    if ! out=$("$build/bench/circuit-$build_of" --reorder=$how "$build/bench/multiplier6.bench" 2>&1); then
      echo "bench smoke: circuit-$build_of --reorder=$how failed: $out" >&2
      exit 1
    fi
    if [ "$(grep '^checksum:' <<<"$out")" != "$checksum" ]; then
      echo "bench smoke: circuit-$build_of --reorder=$how changed the multiplier's functions" >&2
      exit 1
    fi
  done
done
echo "bench smoke: the multiplier sifted keeps its functions ($checksum)"

# An 18-bit grouped adder does not fit in 40 MB; a 10-bit one does, after the throw.
out=$("$build/bench/memlimit" --limit-mb=40 18 10) || { echo "bench smoke: memlimit failed: $out" >&2; exit 1; }
if ! grep -qx 'threw: yes' <<<"$out" || ! grep -qx 'second_correct: yes' <<<"$out"; then
  echo "bench smoke: memlimit: expected a throw, then a correct smaller adder:" >&2
  echo "$out" >&2
  exit 1
fi
echo "bench smoke: memlimit threw at the limit and built the smaller adder"
# The benchmark circuits live beside the repository (../shared/circuits), not in it.  A
# clone made elsewhere finds them through VORNA_CIRCUITS, or beside the
# repository it was cloned from when that is a local directory.
circuits=${VORNA_CIRCUITS:-../shared/circuits}
if [ ! -d "$circuits" ] && [ -z "${VORNA_CIRCUITS:-}" ]; then
  origin=$(git remote get-url origin 2>/dev/null || true)
  if [ -n "$origin" ] && [ -d "$origin" ] && [ -d "$origin/../shared/circuits" ]; then
    circuits=$origin/../shared/circuits
  fi
fi
if [ -f "$circuits/iscas85/c17.bench" ]; then
  check "circuit c17" circuit "$circuits/iscas85/c17.bench"
else
  echo "bench smoke: circuit c17 not run: no $circuits/iscas85/c17.bench (set VORNA_CIRCUITS to the circuits directory)"
  echo "bench smoke: the generated multiplier above stands in for it"
fi
