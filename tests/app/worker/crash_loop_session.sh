#!/bin/sh
# Runs the windowed program's crash loop with what the program meets on a
# desktop: a virtual display, a private D-Bus session and an unlocked
# gnome-keyring in it, with a throw-away home so that no real keyring is
# touched.
set -eu
root=$(cd "$(dirname "$0")/../../.." && pwd)
home=$(mktemp -d "${TMPDIR:-/tmp}/corvanta-crash-loop-XXXXXX")
trap 'rm -rf "$home"' EXIT INT TERM
export HOME="$home"
export XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache"
unset DBUS_SESSION_BUS_ADDRESS GNOME_KEYRING_CONTROL

status=0
"$root/scripts/with-display.sh" sh -c '
  start_keyring=$1
  shift
  "$start_keyring" || exit 1
  exec "$@"
' crash_loop_session "$root/tests/support/start_keyring.sh" "$@" || status=$?
exit "$status"
