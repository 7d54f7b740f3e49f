#!/usr/bin/env bash
# Fuzzing the C++ layer's file loader (vorna::load) for a bounded time:
# every input must load the functions the file describes or throw
# vorna::file_error and leave the session as it was.  Any crash, leak,
# other exception or wrong function fails the step; libFuzzer leaves the
# input that caused it in $FUZZ_BUILD/artifacts-load/.
#
#   FUZZ_LOAD_SECONDS  time to fuzz (default 45)
#   FUZZ_BUILD         build directory (default build-fuzz, shared with 20-fuzz.sh)
set -euo pipefail
cd "$(dirname "$0")/../.."

exec .ci/fuzz-target.sh load_fuzz fuzz/corpus-load corpus-load artifacts-load "${FUZZ_LOAD_SECONDS:-45}" -max_len=4096
