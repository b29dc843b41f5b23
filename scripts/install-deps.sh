#!/usr/bin/env bash
# Installs every Debian and npm package the build and the tests need. Safe to run again.
set -euo pipefail

packages=(
  g++ cmake make pkg-config lld
  clang libclang-rt-dev llvm util-linux
  libsqlite3-dev nlohmann-json3-dev libssl-dev libsodium-dev libbrotli-dev uuid-dev
  libcurl4-openssl-dev libcpp-httplib-dev libasio-dev libicu-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev libayatana-appindicator3-dev libnotify-dev libsecret-1-dev
  libgtest-dev libgmock-dev
  xvfb xauth x11-utils libxtst-dev dbus-daemon dbus-bin dbus-x11 gnome-keyring libsecret-tools webkit2gtk-driver
  python3 python3-gi gir1.2-glib-2.0
  # GLib's helper for proxy auto-configuration scripts runs them only
  # through libproxy's script plugin.
  glib-networking gsettings-desktop-schemas libproxy1-plugin-webkit
  minisign lsof attr xdg-utils desktop-file-utils openssl curl sqlite3
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=300 update
  "${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=300 install -y --no-install-recommends "${missing[@]}"
fi

# The page is built with Node.js 20.19 or later (the machine's own; Debian 12's
# nodejs is too old) and the packages of its lock file.
root=$(cd "$(dirname "$0")/.." && pwd)
node_version=$(node --version 2>/dev/null || true)
if ! printf '%s\n' 20.19.0 "${node_version#v}" | sort -V -C; then
  echo "Node.js 20.19 or later is needed to build the page (found: ${node_version:-none})" >&2
  exit 1
fi
(cd "$root/frontend" && npm ci --no-fund --no-audit --loglevel=error)
