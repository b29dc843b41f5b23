#!/usr/bin/env bash
# The crash loops at length, TRIALS kills each (100 when not given), with the
# checks of their tests after every kill:
#   - the upload worker's own process (tests/app/worker/crash_loop_test.cpp);
#   - the whole windowed program, the testbed build, on a virtual display with
#     a private session bus and keyring (tests/app/worker/crash_loop_program_test.cpp).
# The test suite runs 10 trials of each. CORVANTA_CRASH_SEED repeats a run
# whose seed was printed.
#   scripts/crash-loop.sh [TRIALS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
cmake --build "$build" -j"${JOBS:-4}" --target test_worker_crash worker_driver test_program_crash_loop corvanta-testbed
export CORVANTA_CRASH_TRIALS=${1:-100} CORVANTA_TEST_BINARY_DIR=$build
"$build/tests/app/worker/test_worker_crash" --gtest_filter='CrashLoop.*'
"$root/tests/app/worker/crash_loop_session.sh" "$build/tests/app/worker/test_program_crash_loop"
