#!/usr/bin/env bash
# Proves the X tooling without Harbrook: a drag from harbrook-drag-source, carried by
# xdotool, reaches harbrook-drop-target with every URL intact (a Chinese name, spaces, an
# smb:// URL), and the source hears that the drop was taken.
#
#   tests/e2e/drag_tooling_e2e.sh [KEEP_DIR]
set -euo pipefail
source "$(dirname "$0")/lib.sh"
install_e2e_deps

e2e_run_dir=${1:-$(mktemp -d /tmp/harbrook-e2e-tooling.XXXXXX)}
mkdir -p "$e2e_run_dir"
e2e_run_dir=$(cd "$e2e_run_dir" && pwd)
cleanup() {
  stop_program drag-source
  stop_program drop-target
  stop_display "$e2e_run_dir"
}
trap cleanup EXIT
isolate_environment "$e2e_run_dir"
start_display "$e2e_run_dir"

tools=$build_dir/tests/tools
[ -x "$tools/harbrook-drag-source" ] || fail "build harbrook-drag-source first"

share=$e2e_run_dir/share
make_share_tree "$share"
start_program drop-target "$tools/harbrook-drop-target" --at 700,300
start_program drag-source "$tools/harbrook-drag-source" --at 60,120 \
  "$share/報告 2024" "$share/readme.txt" "smb://PC1/公用/a b.txt" # QUrl writes the host in lower case
target=$(wait_window '^harbrook-drop-target$' 15) || fail "no drop target window"
source_window=$(wait_window '^harbrook-drag-source$' 15) || fail "no drag source window"
sleep 0.5

read -r fx fy <<<"$(window_centre "$source_window")"
read -r tx ty <<<"$(window_centre "$target")"
log "drag from $fx,$fy to $tx,$ty"
drag_pointer "$fx" "$fy" "$tx" "$ty"
wait_program_end drop-target 10 || fail "the drop target got no drop"
wait_until 10 grep -q "^drag-result:" "$e2e_run_dir/drag-source.log" || fail "the drag source did not finish"

expected=$(printf '%s\n' "dropped:" \
  "file://$share/%E5%A0%B1%E5%91%8A%202024" "file://$share/readme.txt" \
  "smb://pc1/%E5%85%AC%E7%94%A8/a%20b.txt")
got=$(cat "$e2e_run_dir/drop-target.log")
[ "$got" = "$expected" ] || fail "dropped URLs differ:"$'\n'"$got"$'\n'"expected:"$'\n'"$expected"
grep -qx 'drag-result: copy' "$e2e_run_dir/drag-source.log" ||
  fail "the source did not hear the drop: $(cat "$e2e_run_dir/drag-source.log")"
log "PASS: the drag carried every URL"
