#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test; then the suite again
# under the sanitizers, with the fuzz targets (scripts/sanitize.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
build=${BUILD_DIR:-$root/build}
cd "$build"
ctest --output-on-failure -j"$(nproc)" --timeout 600
"$root/scripts/sanitize.sh"
