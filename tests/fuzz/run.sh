#!/usr/bin/env bash
# Runs one fuzz target from its seeds for CORVANTA_FUZZ_SECONDS (default 30).
#   run.sh TARGET SEED_DIR WORK_DIR
# New inputs go to WORK_DIR/corpus, a crashing input to WORK_DIR/crash-*;
# the execution count is in the last lines of the output.
set -euo pipefail
target=$1 seeds=$2 work=$3
mkdir -p "$work/corpus"
exec "$target" -max_total_time="${CORVANTA_FUZZ_SECONDS:-30}" -timeout=10 -rss_limit_mb=2048 \
  -max_len=65536 -print_final_stats=1 -artifact_prefix="$work/" "$work/corpus" "$seeds"
