#!/usr/bin/env bash
# Measures the program under a virtual display: the time from launch until
# the page has loaded and its first command was answered, and the memory of
# the whole process tree (PSS of the program and every WebKit process) once
# idle. Goals: at most 0.8 s and 200 MiB.
#
#   bench/app/startup.sh [BUILD_DIR] [RUNS]
#
# Environment variables given to this script reach the program, so variants
# can be compared (for one, WEBKIT_DISABLE_DMABUF_RENDERER=1).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-${BUILD_DIR:-$root/build}}
runs=${2:-5}
program=$build/src/app/app/corvanta-desktop
[ -x "$program" ] || { echo "build the program first: $program" >&2; exit 1; }

if [ -z "${CORVANTA_BENCH_INSIDE:-}" ]; then
  CORVANTA_BENCH_INSIDE=1 exec "$root/scripts/with-display.sh" "$0" "$build" "$runs"
fi

descendants() {
  local pid=$1
  echo "$pid"
  for child in $(cat /proc/"$pid"/task/*/children 2>/dev/null); do descendants "$child"; done
}

pss_kib() {
  local total=0
  for pid in $(descendants "$1"); do
    local kib
    kib=$(awk '/^Pss:/ {print $2}' /proc/"$pid"/smaps_rollup 2>/dev/null || echo 0)
    total=$((total + ${kib:-0}))
  done
  echo "$total"
}

# One home for all runs, so that caches (fonts and the like) are warm as on
# a machine in use; each run gets fresh program data.
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
times=()
memories=()
for run in $(seq "$runs"); do
  temp=$(mktemp -d)
  mkdir -m 700 "$temp/runtime"
  mkfifo "$temp/output"
  start=$(date +%s%N)
  XDG_DATA_HOME=$temp/data XDG_RUNTIME_DIR=$temp/runtime HOME=$home CORVANTA_TRACE_PAGE=1 \
    "$program" >"$temp/output" 2>&1 &
  pid=$!
  exec 3<"$temp/output"
  answered=
  while IFS= read -r line <&3; do
    case $line in *"page: reply to snapshot"*) answered=1; break ;; esac
  done
  [ -n "$answered" ] || { echo "the program ended before its page answered" >&2; exit 1; }
  # Keep draining the program's output so that it never blocks on a full pipe.
  cat <&3 >/dev/null &
  drain=$!
  loaded=$(date +%s%N)
  sleep 5
  memory=$(pss_kib "$pid")
  kill -TERM "$pid"
  wait "$pid" || true
  kill "$drain" 2>/dev/null || true
  exec 3<&-
  rm -rf "$temp"
  times+=($(( (loaded - start) / 1000000 )))
  memories+=($(( memory / 1024 )))
  echo "run $run: page answered after ${times[-1]} ms, tree PSS ${memories[-1]} MiB at idle"
done

median() { printf '%s\n' "$@" | sort -n | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }
echo "median: $(median "${times[@]}") ms to page answered (goal 800), $(median "${memories[@]}") MiB PSS (goal 200)"
