#!/usr/bin/env bash
# Runs a command with a virtual X display and a private D-Bus session, as the
# tests that open real windows need. Parallel tests start their search for a
# free display at different numbers, so that they rarely race for one.
set -euo pipefail
exec xvfb-run -a -n $((100 + RANDOM % 800)) -s "-screen 0 1280x1024x24" dbus-run-session -- "$@"
