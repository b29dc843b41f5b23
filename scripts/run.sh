#!/usr/bin/env bash
# Installs what is missing, builds the program, registers it for its sign-in
# links and starts it; arguments are passed on (for one, --background).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
build=${BUILD_DIR:-$root/build}
program=$build/src/app/app/corvanta-desktop
"$root/scripts/install-desktop-entry.sh" "$program"
exec "$program" "$@"
