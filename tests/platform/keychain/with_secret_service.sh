#!/bin/sh
# Runs a test program inside a private D-Bus session that holds an unlocked
# gnome-keyring Secret Service, with a throw-away home so that no real keyring
# is touched. Fails, rather than letting the test skip, when the keyring
# cannot start.
set -eu

home=$(mktemp -d "${TMPDIR:-/tmp}/corvanta-keyring-XXXXXX")
trap 'rm -rf "$home"' EXIT INT TERM
export HOME="$home"
export XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache"
export XDG_RUNTIME_DIR="$home/run"
mkdir -m 700 "$XDG_RUNTIME_DIR"
unset DBUS_SESSION_BUS_ADDRESS DISPLAY WAYLAND_DISPLAY GNOME_KEYRING_CONTROL

for tool in dbus-run-session dbus-send gnome-keyring-daemon; do
  command -v "$tool" >/dev/null || { echo "with_secret_service: $tool is not installed" >&2; exit 1; }
done

status=0
start_keyring="$(cd "$(dirname "$0")/../../support" && pwd)/start_keyring.sh"
dbus-run-session -- sh -c '
  # A new login keyring is created and left unlocked.
  start_keyring=$1
  shift
  "$start_keyring" || exit 1
  exec "$@"
' with_secret_service "$start_keyring" "$@" || status=$?
exit "$status"
