#!/usr/bin/env bash
# Instrumented test runs, each build in a folder of its own beside the normal
# one; any sanitizer report fails the run.
#   scripts/sanitize.sh              both of the following
#   scripts/sanitize.sh address      the whole C++ suite under AddressSanitizer
#                                    and UndefinedBehaviorSanitizer, with every
#                                    fuzz target for CORVANTA_FUZZ_SECONDS (30)
#   scripts/sanitize.sh thread       the worker, runtime and command tests
#                                    under ThreadSanitizer
#   scripts/sanitize.sh fuzz [SECONDS]   only the fuzz targets, each for
#                                    SECONDS (600 when not given)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/phases.sh"
jobs=${JOBS:-$(nproc)}
asan=${ASAN_BUILD_DIR:-$root/build-asan}
tsan=${TSAN_BUILD_DIR:-$root/build-tsan}

configure() {
  local build=$1; shift
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ "$@" >/dev/null
}

# Reports end the process with a failure; the stacks name the source lines.
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:suppressions=$root/tests/sanitize/ubsan.supp
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1
export LSAN_OPTIONS=suppressions=$root/tests/sanitize/lsan.supp:print_suppressions=0
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=$root/tests/sanitize/tsan.supp

run_address() {
  configure "$asan" -DCORVANTA_SANITIZE=address,undefined -DCORVANTA_FUZZ=ON
  phase "address build" cmake --build "$asan" -j"$jobs"
  phase "address suite" ctest --test-dir "$asan" --output-on-failure -j"$jobs" --timeout 900 -LE fuzz
  phase "fuzzing" run_fuzz "${CORVANTA_FUZZ_SECONDS:-30}"
}

# The worker, runtime and command tests, without those that open windows:
# under ThreadSanitizer the uninstrumented desktop libraries they load
# (WebKit's own threads) only add noise, and they run under AddressSanitizer.
# With them, the bound on asking the desktop for a proxy.
thread_targets=(test_worker test_worker_crash test_upload_records test_app test_app_launches test_commands
  test_platform_proxy)
thread_folders=(tests/app/worker tests/app/app tests/app/commands tests/platform/proxy)

run_thread() {
  configure "$tsan" -DCORVANTA_SANITIZE=thread
  phase "thread build" cmake --build "$tsan" -j"$jobs" --target "${thread_targets[@]}"
  phase "thread suite" run_thread_suite
}

# Every request asks the desktop for its proxy through GLib, whose own locks
# ThreadSanitizer cannot see: GIO's libproxy resolver answers from a thread of
# GLib's pool, and GLib's slice allocator passes memory between threads. So
# these tests run on a desktop without proxy settings (GLib's resolver that
# answers "direct://" on the asking thread) with GLib allocating through
# malloc; the lookup itself still runs.
run_thread_suite() {
  local folder status=0
  for folder in "${thread_folders[@]}"; do
    GIO_USE_PROXY_RESOLVER=dummy G_SLICE=always-malloc \
      ctest --test-dir "$tsan/$folder" --output-on-failure -j"$jobs" --timeout 900 -LE display || status=$?
  done
  return $status
}

run_fuzz() {
  local log=$asan/tests/fuzz/last-run.log status=0
  CORVANTA_FUZZ_SECONDS=$1 ctest --test-dir "$asan/tests/fuzz" --output-on-failure -j"$jobs" --timeout 0 -V \
    >"$log" 2>&1 || status=$?
  # Per target: its executions and the verdict; the whole output is in $log.
  grep -E 'stat::number_of_executed_units|tests passed|Passed|Failed|ERROR|SUMMARY' "$log" || true
  return $status
}

case ${1:-all} in
  all) run_address; run_thread ;;
  address) run_address ;;
  thread) run_thread ;;
  fuzz)
    configure "$asan" -DCORVANTA_SANITIZE=address,undefined -DCORVANTA_FUZZ=ON
    cmake --build "$asan/tests/fuzz" -j"$jobs"
    run_fuzz "${2:-600}" ;;
  *) echo "usage: $0 [address|thread|fuzz [SECONDS]]" >&2; exit 2 ;;
esac
