#!/usr/bin/env bash
# The desktop entry makes the program the handler of its links.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
temp=$(mktemp -d)
trap 'rm -rf "$temp"' EXIT
export HOME=$temp/home XDG_DATA_HOME=$temp/data XDG_CONFIG_HOME=$temp/config XDG_DATA_DIRS=$temp/data
mkdir -p "$HOME" "$XDG_CONFIG_HOME"
program="$temp/with space/corvanta-desktop"
mkdir -p "$(dirname "$program")"
touch "$program"

"$root/scripts/install-desktop-entry.sh" "$program"

entry=$XDG_DATA_HOME/applications/com.corvanta.desktop.desktop
desktop-file-validate "$entry"
grep -qx "Exec=\"$program\" %u" "$entry" || { echo "Exec line: $(grep ^Exec "$entry")"; exit 1; }
grep -qx 'MimeType=x-scheme-handler/corvanta-desktop;' "$entry"
handler=$(xdg-mime query default x-scheme-handler/corvanta-desktop)
[ "$handler" = com.corvanta.desktop.desktop ] || { echo "handler: '$handler'"; exit 1; }
echo "1 passed, 0 failed"
