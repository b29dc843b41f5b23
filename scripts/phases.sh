# Sourced by the test scripts: `phase NAME COMMAND...` runs one phase of the
# test command and prints its wall time, so that the cost of each stays
# visible; with CORVANTA_PHASES naming a file, the times are also kept there
# for `phase_summary`.
phase() {
  local name=$1 start=$SECONDS status=0
  shift
  echo "== $name"
  "$@" || status=$?
  local took=$((SECONDS - start))
  printf '== %s: %dm%02ds%s\n' "$name" $((took / 60)) $((took % 60)) "$([ $status -eq 0 ] || echo ", failed ($status)")"
  [ -z "${CORVANTA_PHASES:-}" ] || printf '%s\t%d\t%d\n' "$name" "$took" "$status" >>"$CORVANTA_PHASES"
  return $status
}

phase_summary() {
  [ -s "${CORVANTA_PHASES:-}" ] || return 0
  echo "== wall time per phase"
  local total=0 name took status
  while IFS=$'\t' read -r name took status; do
    printf '   %-28s %3dm%02ds%s\n' "$name" $((took / 60)) $((took % 60)) "$([ "$status" -eq 0 ] || echo "  failed")"
    total=$((total + took))
  done <"$CORVANTA_PHASES"
  printf '   %-28s %3dm%02ds\n' "total" $((total / 60)) $((total % 60))
}
