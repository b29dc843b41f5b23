#!/usr/bin/env bash
# The desktop entry makes the program the handler of its links.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
temp=$(mktemp -d)
trap 'rm -rf "$temp"' EXIT
export HOME=$temp/home XDG_DATA_HOME=$temp/data XDG_CONFIG_HOME=$temp/config XDG_DATA_DIRS=$temp/data
mkdir -p "$HOME" "$XDG_CONFIG_HOME"
entry=$XDG_DATA_HOME/applications/com.corvanta.desktop.desktop
# Each program folder with the Exec line it must give: inside the quotes a
# percent sign is doubled, as field codes would otherwise take it.
cases=(
  "with space|with space"
  "50% off|50%% off"
)
for case in "${cases[@]}"; do
  folder=${case%%|*}
  quoted=${case#*|}
  program="$temp/$folder/corvanta-desktop"
  mkdir -p "$(dirname "$program")"
  touch "$program"

  "$root/scripts/install-desktop-entry.sh" "$program"

  desktop-file-validate "$entry"
  grep -qxF "Exec=\"$temp/$quoted/corvanta-desktop\" %u" "$entry" || { echo "Exec line: $(grep ^Exec "$entry")"; exit 1; }
done
grep -qx 'MimeType=x-scheme-handler/corvanta-desktop;' "$entry"
handler=$(xdg-mime query default x-scheme-handler/corvanta-desktop)
[ "$handler" = com.corvanta.desktop.desktop ] || { echo "handler: '$handler'"; exit 1; }
echo "1 passed, 0 failed"
