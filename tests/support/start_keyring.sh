#!/bin/sh
# Starts an unlocked gnome-keyring Secret Service on the current D-Bus session
# and returns only once it owns its bus name. The daemon claims the name a
# moment after `--unlock` returns; a client that asks before then makes the bus
# start a second daemon, which reads the first one's half-written keyring as
# damaged and waits forever on an unlock prompt.
set -eu

if ! printf "%s" "corvanta-test" | gnome-keyring-daemon --unlock --components=secrets >/dev/null; then
  echo "start_keyring: gnome-keyring-daemon could not start" >&2
  exit 1
fi

# Bounded: 30 s is far past what a loaded two-core machine needs.
tries=0
until dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q "boolean true"; do
  tries=$((tries + 1))
  if [ "$tries" -ge 300 ]; then
    echo "start_keyring: the keyring did not claim org.freedesktop.secrets within 30 s" >&2
    exit 1
  fi
  sleep 0.1
done
