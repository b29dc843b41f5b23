#!/usr/bin/env bash
# Times the file browser's refresh after a Snapshot with 2,000 files and 200
# arriving uploads (goal: at most 50 ms per refresh). Needs `npm ci` in frontend/.
#
#   bench/page/file_browser_refresh.sh
set -euo pipefail
cd "$(dirname "$0")/../../frontend"
exec npm exec --offline -- vitest bench --run bench/fileBrowserRefresh.bench.js
