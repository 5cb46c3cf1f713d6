#!/usr/bin/env bash
# The X run of the test command: every end-to-end script, each under its own time limit,
# on the build in HARBROOK_BUILD_DIR (default build/). Installs what the scripts drive.
# A script's run folder is kept when it fails (its path is printed) and removed when it
# passes.
#
#   tests/e2e/run_all.sh
set -uo pipefail
e2e_dir=$(cd "$(dirname "$0")" && pwd)
source "$e2e_dir/lib.sh"
install_e2e_deps || fail "could not install the X run's programs"

# script and its limit in seconds (a run takes about a third of it)
runs=(
  "drag_tooling_e2e.sh 60"
  "shell_e2e.sh 120"
  "window_e2e.sh 240"
  "drop_download_e2e.sh 300"
)

status=0
for run in "${runs[@]}"; do
  read -r script limit <<<"$run"
  dir=$(mktemp -d "/tmp/harbrook-${script%.sh}.XXXXXX")
  started=$SECONDS
  if timeout --kill-after=15 "$limit" "$e2e_dir/$script" "$dir" >"$dir/run.log" 2>&1; then
    log "passed: $script ($((SECONDS - started)) s)"
    rm -rf "$dir"
  else
    status=1
    log "FAILED: $script ($((SECONDS - started)) s, limit $limit s); kept $dir"
    grep -E 'FAULT|FAIL' "$dir/run.log" >&2 || tail -n 20 "$dir/run.log" >&2
  fi
done
exit $status
