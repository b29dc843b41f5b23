#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test; then the suite again
# under the sanitizers, with the fuzz targets (scripts/sanitize.sh). Prints
# the wall time of each phase as it ends, and all of them at the end.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/phases.sh"
CORVANTA_PHASES=$(mktemp)
export CORVANTA_PHASES
trap 'phase_summary; rm -f "$CORVANTA_PHASES"' EXIT

build=${BUILD_DIR:-$root/build}
phase install "$root/scripts/install-deps.sh"
phase build "$root/scripts/build.sh"
phase suite ctest --test-dir "$build" --output-on-failure -j"$(nproc)" --timeout 600
"$root/scripts/sanitize.sh"
