#!/usr/bin/env bash
# Measures the program under a virtual display: the time from launch until
# the page shows its first screen (for a new user, the sign-in screen), the
# memory of the whole process tree (PSS of the program and every WebKit
# process) once idle, and the size of the built page script. Goals: at most
# 0.8 s, 200 MiB and 300 KiB.
#
# The page draws its first screen from the first Snapshot and only then
# subscribes to the program's events; its first subscription is therefore
# the mark that the screen is in the document.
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
  shown=
  while IFS= read -r line <&3; do
    case $line in
      *"page: reply to snapshot"*) answered=1 ;;
      *"page: command shell:event.listen"*) [ -n "$answered" ] && { shown=1; break; } ;;
    esac
  done
  [ -n "$shown" ] || { echo "the program ended before its page showed a screen" >&2; exit 1; }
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
  echo "run $run: first screen after ${times[-1]} ms, tree PSS ${memories[-1]} MiB at idle"
done

median() { printf '%s\n' "$@" | sort -n | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }
echo "median: $(median "${times[@]}") ms to the first screen (goal 800), $(median "${memories[@]}") MiB PSS (goal 200)"
for script in "$build"/frontend/page/assets/*.js; do
  echo "page script $(basename "$script"): $(( $(stat -c %s "$script") / 1024 )) KiB before compression (goal 300)"
done
