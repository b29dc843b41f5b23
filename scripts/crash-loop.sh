#!/usr/bin/env bash
# The crash loop at length: the uploading process killed at random moments
# and started again TRIALS times (100 when not given), with the checks of
# tests/app/worker/crash_loop_test.cpp after every kill. The test suite runs
# 10 trials. CORVANTA_CRASH_SEED repeats a run whose seed was printed.
#   scripts/crash-loop.sh [TRIALS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
cmake --build "$build" -j"${JOBS:-$(nproc)}" --target test_worker_crash worker_driver
CORVANTA_CRASH_TRIALS=${1:-100} CORVANTA_TEST_BINARY_DIR=$build \
  "$build/tests/app/worker/test_worker_crash" --gtest_filter='CrashLoop.*'
