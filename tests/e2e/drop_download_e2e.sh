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
set -Eeuo pipefail
source "$(dirname "$0")/lib.sh"
trap 'log "FAIL: line $LINENO: $BASH_COMMAND"' ERR
install_e2e_deps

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

local_tree="$e2e_run_dir/source/專案 資料"
share_tree="$HARBROOK_SHARE_ROOT/PC1/公用/報告 2024"
make_share_tree "$local_tree"
make_share_tree "$share_tree"
save_folder="$e2e_run_dir/下載 目的"

# --- helpers that know Harbrook's windows -----------------------------------------------

start_harbrook() {
  start_program harbrook "$harbrook"
  main_window=$(wait_window "$main_title" 30) || fail "no main window (log: $(cat "$e2e_run_dir/harbrook.log"))"
  sleep 1
  # A known place leaves room for the drag source below it.
  xdotool windowmove "$main_window" 120 40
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
  xdotool type --delay 120 "$folder"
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

# The three kinds of log line, by their background colour.
readonly info_background=FFFFA6 step_background=E6E6FD alert_background=F9B9BB

# The log pane of the latest screenshot $1 shows a line of background $2.
log_shows() {
  local x y w h
  read -r x y w h <<<"$(window_geometry "$main_window")"
  shot_has_colour "$e2e_run_dir/shots/$1.png" "$((x + 170))" "$((y + 180))" "$((w - 190))" \
    "$((h - 220))" "$2"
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
check "the log shows step lines on lavender" log_shows 04-main-after-local-job "$step_background"
check "the log shows info lines on yellow" log_shows 04-main-after-local-job "$info_background"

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
doomed=$HARBROOK_SHARE_ROOT/PC1/公用/會消失的檔案.txt
echo "gone soon" >"$doomed"
drag_item "smb://PC1/公用/會消失的檔案.txt" "$jx" "$jy"
dialog=$(wait_window "$dialog_title" 15) || fail "no settings dialog for the third drop"
rm -f "$doomed"
enter_save_folder "$dialog" "$save_folder"
xdotool key Return
sleep 2
screenshot 06-main-after-failed-job
check "the log scrolled to the failure lines, on pink" \
  log_shows 06-main-after-failed-job "$alert_background"
# The newest log lines: scroll the log to its end with the wheel.
read -r wx wy ww wh <<<"$(window_geometry "$main_window")"
xdotool mousemove "$((wx + ww / 2 + 80))" "$((wy + wh - 80))" click --repeat 30 --delay 20 5
sleep 0.5
screenshot 06b-log-scrolled-to-end
check "the log shows the failure on pink" log_shows 06b-log-scrolled-to-end "$alert_background"
[ ! -e "$save_folder/會消失的檔案.txt" ] || fail "a file appeared for an item that does not exist"

# --- 5. the tray menu -------------------------------------------------------------------
tray_icon=$(xdotool search --classname harbrook 2>/dev/null | while read -r id; do
  read -r x y w h <<<"$(window_geometry "$id")"
  ((y < 30 && w <= 40 && h <= 40)) && echo "$id"
done | head -n1 || true)
check "the tray icon is in the notification area" test -n "$tray_icon"
if [ -n "$tray_icon" ]; then
  read -r ix iy <<<"$(window_centre "$tray_icon")"
  log "tray icon $tray_icon at $ix,$iy"
  windows_before=$(visible_windows harbrook)
  xdotool mousemove "$ix" "$iy" click 3
  sleep 1
  screenshot 07-tray-menu
  check "a right click on the tray icon opens its menu" new_window_since harbrook "$windows_before"
  xdotool key Escape
  sleep 0.5
else
  screenshot 07-no-tray-icon
fi

# The program's small windows other than the tray icon: the drop window.
drop_windows() {
  local id x y w h
  for id in $(xdotool search --onlyvisible --pid "$(program_pid harbrook)" 2>/dev/null); do
    [ "$id" = "$tray_icon" ] && continue
    read -r x y w h <<<"$(window_geometry "$id")"
    if ((w < 100 && h < 100)); then echo "$id"; fi
  done
}
# --- 6. the drop window while the main window is hidden ---------------------------------
place_before_hide=$(window_geometry "$main_window")
xdotool windowminimize --sync "$main_window" 2>/dev/null || xdotool windowminimize "$main_window"
sleep 1.5
screenshot 08-hidden-with-drop-window
drop_window=$(drop_windows | head -n1 || true)
[ -n "$drop_window" ] || fail "no drop window on screen while the main window is hidden"
log "drop window $drop_window at $(window_geometry "$drop_window")"
read -r screen_width _ <<<"$(xdotool getdisplaygeometry)"
drop_at() { read -r x y _ <<<"$(window_geometry "$drop_window")" && [ "$x $y" = "$1 $2" ]; }
check "the drop window starts 100 px left of the right edge, 20 px from the top" \
  drop_at "$((screen_width - 100))" 20
read -r dx dy <<<"$(window_centre "$drop_window")"
drag_item "$local_tree" "$dx" "$dy"
dialog=$(wait_window "$dialog_title" 15) || fail "no settings dialog after the drop on the drop window"
sleep 0.5
screenshot 09-dialog-from-drop-window
[ -n "$(find_window "$main_title")" ] || fail "the main window did not come back for the drop"
main_window_at() {
  local now
  now=$(window_geometry "$main_window")
  [ "$now" = "$1" ] || echo "x y w h were $1, now $now"
  [ "$now" = "$1" ]
}
check "the main window comes back where it was before it was hidden" \
  main_window_at "$place_before_hide"
xdotool windowactivate --sync "$dialog" 2>/dev/null || true
xdotool key Escape
wait_until 10 bash -c "! xdotool search --onlyvisible --name '$dialog_title'" ||
  fail "Escape did not close the settings dialog"
sleep 1
screenshot 10-main-after-cancel

# --- 6b. the drop window follows a left-button drag; 設定 > 拖放視窗 removes and restores it,
# back at its starting place; the options dialog and the About box open from the menus --
read -r dx0 dy0 _ <<<"$(window_geometry "$drop_window")"
read -r dcx dcy <<<"$(window_centre "$drop_window")"
xdotool mousemove "$dcx" "$dcy" mousedown 1
for step in 1 2 3 4 5; do
  xdotool mousemove "$((dcx - 40 * step))" "$((dcy + 30 * step))"
  sleep 0.1
done
xdotool mouseup 1
sleep 0.5
drop_moved_by() { read -r x y _ <<<"$(window_geometry "$drop_window")" && [ "$((x - dx0)) $((y - dy0))" = "$1 $2" ]; }
check "dragging the drop window moves it with the pointer" drop_moved_by -200 150
screenshot 10b-drop-window-moved

menu_command() { # ALT_KEY ITEM_KEY
  xdotool windowactivate --sync "$main_window" 2>/dev/null || true
  xdotool key --clearmodifiers "alt+$1"
  sleep 0.5
  xdotool key "$2"
  sleep 1
}
menu_command o d
check "設定 > 拖放視窗 removes the drop window" test -z "$(drop_windows)"
screenshot 10c-drop-window-off
menu_command o d
drop_window=$(drop_windows | head -n1 || true)
check "設定 > 拖放視窗 again brings the drop window back" test -n "$drop_window"
if [ -n "$drop_window" ]; then
  check "the drop window comes back at its starting place" \
    drop_at "$((screen_width - 100))" 20
fi

menu_command o o
options=$(wait_window '^預設下載內容$' 10) || true
check "設定 > 選項 opens the default settings dialog" test -n "$options"
if [ -n "$options" ]; then
  screenshot 10d-options-dialog
  xdotool windowactivate --sync "$options" 2>/dev/null || true
  xdotool key Escape
  wait_until 10 bash -c "! xdotool search --onlyvisible --name '^預設下載內容$'" ||
    fail "Escape did not close the options dialog"
fi
menu_command h a
about=$(wait_window '^關於霞舟$' 10) || true
check "說明 > 關於霞舟 opens the About box" test -n "$about"
if [ -n "$about" ]; then
  screenshot 10e-about-box
  xdotool windowactivate --sync "$about" 2>/dev/null || true
  xdotool key Return
  wait_until 10 bash -c "! xdotool search --onlyvisible --name '^關於霞舟$'" ||
    fail "Enter did not close the About box"
fi

# --- 7. close through the menu while a job runs ----------------------------------------
# A sparse file on the share that takes a few seconds to copy: long enough to close the
# window in the middle. The close must stop the job as paused, save it, then end. The kernel
# copies local files at more than 1 GB/s, so the file is 4 GiB where the disk has room for it.
big_size=$((1 << 30))
free_kib=$(df -Pk "$HARBROOK_SHARE_ROOT" | awk 'NR == 2 { print $4 }')
((free_kib > 12 << 20)) && big_size=$((4 << 30))
truncate -s "$big_size" "$HARBROOK_SHARE_ROOT/PC1/公用/映像 1G.img"
drag_item "smb://PC1/公用/映像 1G.img" "$jx" "$jy"
dialog=$(wait_window "$dialog_title" 15) || fail "no settings dialog for the large file"
enter_save_folder "$dialog" "$save_folder"
xdotool key Return
big_copy="$save_folder/映像 1G.img"
copy_started() { [ -f "$big_copy" ] && (($(stat -c %s "$big_copy") > 0)); }
wait_until 20 copy_started || fail "the large file did not start to arrive"
sleep 0.5
screenshot 11-main-while-copying
xdotool windowactivate --sync "$main_window" 2>/dev/null || true
xdotool key --clearmodifiers alt+f
sleep 0.7
screenshot 12-file-menu
xdotool key x
wait_program_end harbrook 30 || fail "the program did not exit after 檔案 > 結束 during a copy"
[ "$program_status" = 0 ] || fail "the program exited with $program_status"
copied=$(stat -c %s "$big_copy")
log "the close left $copied of $big_size bytes of the large file"
queue=$(queue_file)
[ -n "$queue" ] || fail "no queue file after close"
"$cli" show "$queue" --json >"$e2e_run_dir/queue-after-close.json" ||
  fail "harbrook-cli cannot read the queue written at close"
log "queue after close: $(jq -c . "$e2e_run_dir/queue-after-close.json")"
jobs_are() { [ "$(jq -c "[.jobs[] | {state, computer, items}]" "$1")" = "$2" ]; }
# States: 2 paused, 3 failed; the pc1 is QUrl's lower case of the dropped host name.
failed_job='{"state":3,"computer":"pc1","items":["\\\\pc1\\公用\\會消失的檔案.txt"]}'
paused_job='{"state":2,"computer":"pc1","items":["\\\\pc1\\公用\\映像 1G.img"]}'
paused_reached=1
if ((copied == big_size)); then
  paused_reached=0
  log "NOTE: the large file was complete before the close; the paused case was not reached"
else
  check "the queue holds the failed job and the paused one, nothing else" \
    jobs_are "$e2e_run_dir/queue-after-close.json" "[$failed_job,$paused_job]"
fi
check "nothing asked to power off" test ! -s "$e2e_run_dir/poweroff.log"

# --- 8. start again: the jobs are back; a second copy is refused; the paused job resumes
before=$(stat -c "%y %i" "$queue")
sleep 1.1
start_harbrook
sleep 1
screenshot 13-main-after-restart
start_program harbrook-second "$harbrook"
warning=$(wait_window '^警告$' 15) || true
check "a second copy warns that only one may run" test -n "$warning"
if [ -n "$warning" ]; then
  screenshot 14-second-copy-warning
  xdotool windowactivate --sync "$warning" 2>/dev/null || true
  xdotool key Return
fi
wait_program_end harbrook-second 15 || fail "the second copy did not end"
check "the second copy ends with no window of its own" \
  test "$(xdotool search --onlyvisible --name "$main_title" | wc -l)" = 1
check "the first copy still runs" program_runs harbrook

# The paused job: its menu, "排程(&S)", the same-file question, "接續" (resume).
resumed=0
if ((paused_reached)); then
  read -r wx wy _ <<<"$(window_geometry "$main_window")"
  xdotool windowactivate --sync "$main_window" 2>/dev/null || true
  xdotool mousemove "$((wx + 330))" "$((wy + 87))" click 1
  sleep 0.3
  windows_before=$(visible_windows harbrook)
  xdotool click 3
  sleep 1
  screenshot 15-paused-job-menu
  check "a right click on a job opens the job menu" new_window_since harbrook "$windows_before"
  if new_window_since harbrook "$windows_before" >/dev/null; then
    xdotool key s
  else
    # Without the menu, the double click that schedules a paused job.
    xdotool key Escape
    sleep 0.3
    xdotool mousemove "$((wx + 330))" "$((wy + 87))" click --repeat 2 --delay 80 1
  fi
  question=$(wait_window '^映像 1G\.img$' 15) || true
  check "scheduling the paused job asks about the file of the same name" test -n "$question"
  if [ -n "$question" ]; then
    sleep 0.5
    screenshot 16-same-file-question
    xdotool windowactivate --sync "$question" 2>/dev/null || true
    xdotool key space # "接續", the button that has the focus
    big_complete() { [ "$(stat -c %s "$big_copy")" = "$big_size" ]; }
    check "the resumed copy completes" wait_until 60 big_complete
    check "the resumed file holds the bytes of the share's file" \
      cmp "$big_copy" "$HARBROOK_SHARE_ROOT/PC1/公用/映像 1G.img"
    big_complete && resumed=1
    sleep 1
    screenshot 17-main-after-resume
  fi
else
  log "NOTE: no paused job to schedule again"
fi

# --- 9. SIGTERM closes the normal way ---------------------------------------------------
kill -TERM "$(program_pid harbrook)"
wait_program_end harbrook 30 || fail "the program did not exit on SIGTERM"
check "SIGTERM ends the program with status 0" test "$program_status" = 0
after=$(stat -c "%y %i" "$queue")
check "SIGTERM saved the queue" test "$after" != "$before"
"$cli" show "$queue" --json >"$e2e_run_dir/queue-after-sigterm.json"
log "queue after SIGTERM: $(jq -c . "$e2e_run_dir/queue-after-sigterm.json")"
if ((resumed)); then
  check "the queue holds only the failed job once the resumed one is done" \
    jobs_are "$e2e_run_dir/queue-after-sigterm.json" "[$failed_job]"
else
  check "the queue is the same after a restart without changes" \
    cmp "$e2e_run_dir/queue-after-close.json" "$e2e_run_dir/queue-after-sigterm.json"
fi
check "nothing asked to power off" test ! -s "$e2e_run_dir/poweroff.log"
rm -f "$big_copy" "$HARBROOK_SHARE_ROOT/PC1/公用/映像 1G.img"

# --- 10. automatic shutdown on, closed from the tray menu, countdown cancelled ----------
countdown_title='^警告!$'
start_harbrook
menu_command o s
sleep 0.5
screenshot 18-auto-shutdown-on
tray_icon=$(xdotool search --classname harbrook 2>/dev/null | while read -r id; do
  read -r x y w h <<<"$(window_geometry "$id")"
  if ((y < 30 && w <= 40 && h <= 40)); then echo "$id"; fi
done | head -n1 || true)
if [ -n "$tray_icon" ]; then
  read -r ix iy <<<"$(window_centre "$tray_icon")"
  windows_before=$(visible_windows harbrook)
  xdotool mousemove "$ix" "$iy" click 3
  sleep 1
  tray_menu=$(new_window_since harbrook "$windows_before" | head -n1 | cut -d' ' -f1) || true
  if [ -n "$tray_menu" ]; then
    # "關閉本程式", the last of the three items.
    read -r mx my mw mh <<<"$(window_geometry "$tray_menu")"
    xdotool mousemove "$((mx + mw / 2))" "$((my + mh * 5 / 6))" click 1
  fi
fi
countdown=$(wait_window "$countdown_title" 15) || true
check "closing with automatic shutdown on shows the countdown 警告!" test -n "$countdown"
if [ -n "$countdown" ]; then
  sleep 2.5
  screenshot 19-shutdown-countdown
  xdotool windowactivate --sync "$countdown" 2>/dev/null || true
  xdotool key Escape
fi
wait_program_end harbrook 30 || fail "the program did not end after the countdown was cancelled"
check "a cancelled countdown ends the program with status 0" test "$program_status" = 0
check "a cancelled countdown does not power off" test ! -s "$e2e_run_dir/poweroff.log"
"$cli" show "$queue" --json >"$e2e_run_dir/queue-after-shutdown-cancel.json"
check "automatic shutdown is stored as on" \
  test "$(jq .autoShutdown "$e2e_run_dir/queue-after-shutdown-cancel.json")" = 1

# --- 11. automatic shutdown still on; the close box; the countdown confirmed -------------
start_harbrook
sleep 0.5
screenshot 20-restart-with-auto-shutdown
xdotool windowactivate --sync "$main_window" 2>/dev/null || true
xdotool key --clearmodifiers alt+F4 # openbox: close the active window, as its close box does
countdown=$(wait_window "$countdown_title" 15) || true
check "the close box with automatic shutdown on shows the countdown" test -n "$countdown"
if [ -n "$countdown" ]; then
  xdotool windowactivate --sync "$countdown" 2>/dev/null || true
  xdotool key Return # "確定"
fi
wait_program_end harbrook 30 || fail "the program did not end after the countdown"
check "a confirmed countdown ends the program with status 0" test "$program_status" = 0
check "a confirmed countdown runs the power-off command, here the recorder" \
  grep -q '^poweroff requested' "$e2e_run_dir/poweroff.log"
check "no usual power-off program was run" bash -c "! grep -q GUARD '$e2e_run_dir/poweroff.log'"

report_faults || fail "see the faults above; screenshots in $e2e_run_dir/shots"
log "PASS: drop to download works end to end; screenshots in $e2e_run_dir/shots"
