#!/usr/bin/env bash
# Differential fuzzing for a bounded time: the libFuzzer target decodes its
# inputs into library calls and checks every result against truth tables and
# every step against the invariant checker.  Any crash, leak, failure report
# or wrong result fails the step; libFuzzer leaves the input that caused it
# in $FUZZ_BUILD/artifacts/.
#
#   FUZZ_SECONDS  time to fuzz (default 60)
#   FUZZ_BUILD    build directory (default build-fuzz)
set -euo pipefail
cd "$(dirname "$0")/../.."

exec .ci/fuzz-target.sh vorna_fuzz fuzz/corpus corpus artifacts "${FUZZ_SECONDS:-60}" -max_len=2048 -len_control=0
