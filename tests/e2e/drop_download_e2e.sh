#!/usr/bin/env bash
# Uses Harbrook as a person would, under a real X server (Xvfb + openbox + trayer):
#
#  1. start the program on an empty home; its window and tray icon appear;
#  2. drag a local folder tree (nested folders, Chinese names, spaces, an empty file, a file
#     of a few MB) from a file manager stand-in onto the job list; the settings dialog
#     "新增下載內容" opens; type a save folder that does not exist yet, press Enter, confirm
#     "輸入資料夾不存在,要新增?"; the tree arrives byte for byte;
#  3. drag an smb:// URL (resolved through HARBROOK_SHARE_ROOT) the same way into the folder
#     that now exists: no question, the tree arrives;
#  4. drag a file that is deleted before the dialog is confirmed: the job fails and stays
#     in the list;
#  5. open the tray menu with a right click on the tray icon;
#  6. hide the window to the tray, drop onto the drop window: the window comes back with
#     the settings dialog, which Escape cancels without a job;
#  7. close through 檔案 > 結束: the program exits 0 and its queue file holds the failed
#     job and no other; nothing asked to power off;
#  8. start again: the failed job is back; SIGTERM closes the program the normal way and
#     the queue is saved again.
#
# Screenshots of each stage land in RUN_DIR/shots (look at them: the script checks files,
# exit codes and the queue, not pixels).
#
#   tests/e2e/drop_download_e2e.sh [RUN_DIR]     (default: a new folder under /tmp)
# Needs a build in build/ (or HARBROOK_BUILD_DIR) with build/app/harbrook,
# build/cli/harbrook-cli and build/tests/tools/harbrook-drag-source.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

readonly main_title='^霞舟 0\.1 - Harbrook$'
readonly dialog_title='^新增下載內容$'
readonly question_title='^詢問$'

e2e_run_dir=${1:-$(mktemp -d /tmp/harbrook-e2e.XXXXXX)}
mkdir -p "$e2e_run_dir"
e2e_run_dir=$(cd "$e2e_run_dir" && pwd)
harbrook=$build_dir/app/harbrook
cli=$build_dir/cli/harbrook-cli
drag_source=$build_dir/tests/tools/harbrook-drag-source
for program in "$harbrook" "$cli" "$drag_source"; do
  [ -x "$program" ] || fail "missing $program: build first"
done

cleanup() {
  stop_program drag-source
  stop_program harbrook
  stop_display "$e2e_run_dir"
}
trap cleanup EXIT
isolate_environment "$e2e_run_dir"
export HARBROOK_SHARE_ROOT=$e2e_run_dir/shares
start_display "$e2e_run_dir"
log "run folder $e2e_run_dir"

local_tree=$e2e_run_dir/source/專案 資料
share_tree=$HARBROOK_SHARE_ROOT/PC1/公用/報告 2024
make_share_tree "$local_tree"
make_share_tree "$share_tree"
save_folder=$e2e_run_dir/下載 目的

# --- helpers that know Harbrook's windows -----------------------------------------------

start_harbrook() {
  start_program harbrook "$harbrook"
  main_window=$(wait_window "$main_title" 30) || fail "no main window (log: $(cat "$e2e_run_dir/harbrook.log"))"
  sleep 1
  # A known place leaves room for the drag source below it.
  xdotool windowmove "$main_window" 300 40
  sleep 0.5
  log "main window $main_window at $(window_geometry "$main_window")"
}

# The job list is the upper pane right of the settings tree: aim at its middle.
job_list_point() {
  local x y w h
  read -r x y w h <<<"$(window_geometry "$main_window")"
  echo "$((x + 165 + (w - 165) / 2)) $((y + 120))"
}

# Shows a drag source for $1 at the lower left and drags from it to the point $2 $3.
drag_item() {
  local item=$1 tx=$2 ty=$3 source_window fx fy
  stop_program drag-source
  start_program drag-source "$drag_source" --at 20,620 "$item"
  source_window=$(wait_window '^harbrook-drag-source$' 15) || fail "no drag source window"
  sleep 0.5
  read -r fx fy <<<"$(window_centre "$source_window")"
  log "drag $item to $tx,$ty"
  drag_pointer "$fx" "$fy" "$tx" "$ty"
  wait_until 10 grep -q '^drag-result:' "$e2e_run_dir/drag-source.log" ||
    fail "the drag did not end"
  grep -qx 'drag-result: copy' "$e2e_run_dir/drag-source.log" ||
    fail "the drop was refused: $(cat "$e2e_run_dir/drag-source.log")"
}

# Types a folder into the settings dialog's folder box (it has the focus when the dialog
# opens) and presses Enter.
enter_save_folder() {
  local dialog=$1 folder=$2
  xdotool windowactivate --sync "$dialog" 2>/dev/null || xdotool windowfocus --sync "$dialog"
  xdotool key --clearmodifiers ctrl+a BackSpace
  xdotool type --delay 30 "$folder"
  sleep 0.3
}

# Answers the question "輸入資料夾不存在,要新增?" with OK.
confirm_folder_question() {
  local question
  question=$(wait_window "$question_title" 10) || fail "the create-folder question did not come"
  screenshot 03-create-folder-question
  xdotool windowactivate --sync "$question" 2>/dev/null || true
  xdotool key Return
  wait_until 10 bash -c "! xdotool search --onlyvisible --name '$question_title'" ||
    fail "the question stayed open"
}

# Waits until the folder $2 holds the same names and bytes as $1.
wait_tree_arrived() {
  local from=$1 to=$2 seconds=$3
  local expected
  expected=$(tree_listing "$from")
  local tries=$((seconds * 2))
  while ((tries-- > 0)); do
    if [ -d "$to" ] && [ "$(tree_listing "$to")" = "$expected" ]; then
      return 0
    fi
    sleep 0.5
  done
  diff <(echo "$expected") <(tree_listing "$to" 2>/dev/null) >&2 || true
  return 1
}

queue_file() { find "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" -name Harb.tlx -print -quit 2>/dev/null; }

# --- 1. start ---------------------------------------------------------------------------
start_harbrook
sleep 1
screenshot 01-main-at-start
tray_windows=$(xwininfo -root -tree | grep -ci harbrook || true)
log "X windows of harbrook: $tray_windows"

# --- 2. a local folder tree into a folder that is still missing -------------------------
read -r jx jy <<<"$(job_list_point)"
drag_item "$local_tree" "$jx" "$jy"
dialog=$(wait_window "$dialog_title" 15) || fail "the settings dialog did not open after the drop"
sleep 0.5
screenshot 02-settings-dialog
enter_save_folder "$dialog" "$save_folder"
screenshot 02b-settings-dialog-typed
xdotool key Return
confirm_folder_question
[ -d "$save_folder" ] || fail "the save folder was not created"
wait_tree_arrived "$local_tree" "$save_folder/專案 資料" 60 ||
  fail "the local tree did not arrive intact in $save_folder"
log "local tree arrived byte for byte"
sleep 1
screenshot 04-main-after-local-job

# --- 3. an smb:// URL into the folder that exists now -----------------------------------
drag_item "smb://PC1/公用/報告 2024" "$jx" "$jy"
dialog=$(wait_window "$dialog_title" 15) || fail "no settings dialog for the smb:// drop"
enter_save_folder "$dialog" "$save_folder"
xdotool key Return
sleep 1
if find_window "$question_title" >/dev/null && [ -n "$(find_window "$question_title")" ]; then
  screenshot 05-unexpected-question
  fail "the question came although the folder exists"
fi
wait_tree_arrived "$share_tree" "$save_folder/報告 2024" 60 ||
  fail "the share tree did not arrive intact"
log "share tree arrived byte for byte"
sleep 1
screenshot 05-main-after-share-job

# --- 4. an item that disappears before the job runs -------------------------------------
doomed=$e2e_run_dir/source/會消失的檔案.txt
echo "gone soon" >"$doomed"
drag_item "$doomed" "$jx" "$jy"
dialog=$(wait_window "$dialog_title" 15) || fail "no settings dialog for the third drop"
rm -f "$doomed"
enter_save_folder "$dialog" "$save_folder"
xdotool key Return
sleep 2
screenshot 06-main-after-failed-job
[ ! -e "$save_folder/會消失的檔案.txt" ] || fail "a file appeared for an item that does not exist"

# --- 5. the tray menu -------------------------------------------------------------------
tray_icon=$(xdotool search --classname harbrook 2>/dev/null | while read -r id; do
  read -r x y w h <<<"$(window_geometry "$id")"
  ((y < 30 && w <= 40 && h <= 40)) && echo "$id"
done | head -n1 || true)
if [ -n "$tray_icon" ]; then
  read -r ix iy <<<"$(window_centre "$tray_icon")"
  log "tray icon $tray_icon at $ix,$iy"
  xdotool mousemove "$ix" "$iy" click 3
  sleep 1
  screenshot 07-tray-menu
  xdotool key Escape
  sleep 0.5
else
  screenshot 07-no-tray-icon
  log "NOTE: no tray icon window found"
fi

# --- 6. the drop window while the main window is hidden ---------------------------------
xdotool windowminimize --sync "$main_window" 2>/dev/null || xdotool windowminimize "$main_window"
sleep 1.5
screenshot 08-hidden-with-drop-window
drop_window=$(xdotool search --all --onlyvisible --pid "$(program_pid harbrook)" 2>/dev/null |
  while read -r id; do
    read -r x y w h <<<"$(window_geometry "$id")"
    ((w < 100 && h < 100 && y >= 10)) && echo "$id"
  done | head -n1 || true)
[ -n "$drop_window" ] || fail "no drop window on screen while the main window is hidden"
log "drop window $drop_window at $(window_geometry "$drop_window")"
read -r dx dy <<<"$(window_centre "$drop_window")"
drag_item "$local_tree" "$dx" "$dy"
dialog=$(wait_window "$dialog_title" 15) || fail "no settings dialog after the drop on the drop window"
sleep 0.5
screenshot 09-dialog-from-drop-window
[ -n "$(find_window "$main_title")" ] || fail "the main window did not come back for the drop"
xdotool windowactivate --sync "$dialog" 2>/dev/null || true
xdotool key Escape
wait_until 10 bash -c "! xdotool search --onlyvisible --name '$dialog_title'" ||
  fail "Escape did not close the settings dialog"
sleep 1
screenshot 10-main-after-cancel

# --- 7. close through the menu ----------------------------------------------------------
xdotool windowactivate --sync "$main_window" 2>/dev/null || true
xdotool key --clearmodifiers alt+f
sleep 0.7
screenshot 11-file-menu
xdotool key x
status=$(wait_program_end harbrook 20) || fail "the program did not exit after 檔案 > 結束"
[ "$status" = 0 ] || fail "the program exited with $status"
queue=$(queue_file)
[ -n "$queue" ] || fail "no queue file after close"
"$cli" show "$queue" --json >"$e2e_run_dir/queue-after-close.json" ||
  fail "harbrook-cli cannot read the queue written at close"
log "queue: $(cat "$e2e_run_dir/queue-after-close.json")"
job_count=$(grep -o '"items"' "$e2e_run_dir/queue-after-close.json" | wc -l)
[ "$job_count" = 1 ] || fail "the queue should hold exactly the failed job"
grep -q '會消失的檔案.txt' "$e2e_run_dir/queue-after-close.json" ||
  fail "the failed job's item is not in the queue"
[ ! -s "$e2e_run_dir/poweroff.log" ] || fail "something asked to power off"

# --- 8. start again, close by SIGTERM ---------------------------------------------------
before=$(stat -c %Y.%s "$queue")
sleep 1.1
start_harbrook
sleep 1
screenshot 12-main-after-restart
kill -TERM "$(program_pid harbrook)"
status=$(wait_program_end harbrook 20) || fail "the program did not exit on SIGTERM"
log "exit status after SIGTERM: $status"
after=$(stat -c %Y.%s "$queue")
[ "$after" != "$before" ] || fail "SIGTERM did not save the queue"
"$cli" show "$queue" --json >"$e2e_run_dir/queue-after-sigterm.json"
cmp -s <(grep -v '^$' "$e2e_run_dir/queue-after-close.json") \
  <(grep -v '^$' "$e2e_run_dir/queue-after-sigterm.json") ||
  fail "the queue changed across a restart without any action"
[ ! -s "$e2e_run_dir/poweroff.log" ] || fail "something asked to power off"
log "PASS: drop to download works end to end; screenshots in $e2e_run_dir/shots"
