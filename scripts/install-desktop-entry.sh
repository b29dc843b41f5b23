#!/usr/bin/env bash
# Installs the desktop entry of the program at PROGRAM for this user and
# makes it the handler of "corvanta-desktop:" links, so that the browser can
# hand a sign-in back.
#
#   scripts/install-desktop-entry.sh PROGRAM
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
program=$(realpath "$1")
data_home=${XDG_DATA_HOME:-$HOME/.local/share}
applications=$data_home/applications
icons=$data_home/icons/hicolor/512x512/apps
entry=com.corvanta.desktop.desktop

mkdir -p "$applications" "$icons"
cp "$root/config/icons/icon.png" "$icons/com.corvanta.desktop.png"
# Exec arguments are quoted as desktop entries quote them; a percent sign
# is doubled so that it is not read as a field code.
quoted=$(printf '%s' "$program" | sed -e 's/\\/\\\\\\\\/g' -e 's/["`$]/\\\\&/g' -e 's/%/%%/g')
cat > "$applications/$entry" <<ENTRY
[Desktop Entry]
Type=Application
Name=Corvanta
Comment=Desktop companion of the Corvanta workspace
Exec="$quoted" %u
Icon=com.corvanta.desktop
Terminal=false
Categories=Office;
MimeType=x-scheme-handler/corvanta-desktop;
ENTRY
xdg-mime default "$entry" x-scheme-handler/corvanta-desktop
update-desktop-database "$applications" >/dev/null 2>&1 || true
