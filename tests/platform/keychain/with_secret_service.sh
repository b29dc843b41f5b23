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

for tool in dbus-run-session gnome-keyring-daemon; do
  command -v "$tool" >/dev/null || { echo "with_secret_service: $tool is not installed" >&2; exit 1; }
done

status=0
dbus-run-session -- sh -c '
  # A new login keyring is created with this password and left unlocked.
  if ! printf "%s" "corvanta-test" | gnome-keyring-daemon --unlock --components=secrets >/dev/null; then
    echo "with_secret_service: gnome-keyring-daemon could not start" >&2
    exit 1
  fi
  exec "$@"
' with_secret_service "$@" || status=$?
exit "$status"
