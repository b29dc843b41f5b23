#!/usr/bin/env bash
# Runs a command with a virtual X display and a private D-Bus session, as the
# tests that open real windows need.
set -euo pipefail
exec xvfb-run -a -s "-screen 0 1280x1024x24" dbus-run-session -- "$@"
