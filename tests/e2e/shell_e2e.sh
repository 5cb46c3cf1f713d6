#!/usr/bin/env bash
# The application shell under a real window manager (Xvfb + openbox + trayer), where the
# window manager's own timing matters:
#
#  1. the drop window starts 100 px left of the right edge and 20 px below the top;
#  2. minimising hides the main window to the tray and keeps the drop window on screen;
#  3. double clicks on the drop window hide and show the main window, every time;
#  4. a left drag moves the drop window with the cursor; the option 拖放視窗(&D) turned off
#     and on again brings it back at its starting place;
#  5. with 傳送完畢自動關機(&S) on, 結束(&X) shows the countdown "警告!": Escape ends the
#     program without a power-off; at the next start the option is still on, and OK in the
#     countdown asks for the power-off (the recorder of the run, never the real command);
#  6. SIGTERM ends the program through its close path: exit status 0, queue saved, and no
#     power-off although automatic shutdown is on.
#
#   tests/e2e/shell_e2e.sh [RUN_DIR]     (default: a new folder under /tmp)
set -euo pipefail
source "$(dirname "$0")/lib.sh"
install_e2e_deps

readonly main_title='^霞舟 0\.1 - Harbrook$'
readonly countdown_title='^警告!$'

e2e_run_dir=${1:-$(mktemp -d /tmp/harbrook-shell-e2e.XXXXXX)}
mkdir -p "$e2e_run_dir"
e2e_run_dir=$(cd "$e2e_run_dir" && pwd)
harbrook=$build_dir/app/harbrook
[ -x "$harbrook" ] || fail "missing $harbrook: build first"

cleanup() {
  stop_program harbrook
  stop_display "$e2e_run_dir"
}
trap cleanup EXIT
isolate_environment "$e2e_run_dir"
start_display "$e2e_run_dir"
log "run folder $e2e_run_dir"

poweroff_lines() { [ -f "$e2e_run_dir/poweroff.log" ] && wc -l <"$e2e_run_dir/poweroff.log" || echo 0; }
queue_file() { find "$XDG_DATA_HOME" -name Harb.tlx -print -quit 2>/dev/null; }
is_mapped() { xwininfo -id "$1" | grep -q 'Map State: IsViewable'; }
is_unmapped() { ! is_mapped "$1"; }

start_harbrook() {
  start_program harbrook "$harbrook"
  main_window=$(wait_window "$main_title" 30) || fail "no main window ($(cat "$e2e_run_dir/harbrook.log"))"
  sleep 1
}

# The drop window: the program's small window near the top (the tray icon sits in trayer's
# strip above y 24 and is smaller).
find_drop_window() {
  xdotool search --onlyvisible --classname harbrook 2>/dev/null | while read -r id; do
    read -r x y w h <<<"$(window_geometry "$id")"
    if ((w >= 24 && w <= 64 && h >= 24 && h <= 64)); then echo "$id"; fi
  done | head -n1 || true
}

# Waits for the program's end and puts its exit status into $status (in this shell, which
# alone may wait for its child).
wait_harbrook_end() {
  wait_program_end harbrook 10 || return 1
  status=$program_status
}

double_click() {
  xdotool mousemove "$1" "$2"
  sleep 0.3
  xdotool click --repeat 2 --delay 60 1
}

# --- 1. the drop window's place -----------------------------------------------------------
start_harbrook
screenshot 01-start
read -r screen_w _ <<<"$(xdotool getdisplaygeometry)"
drop=$(find_drop_window)
[ -n "$drop" ] || fail "no drop window at start"
read -r dx dy _ _ <<<"$(window_geometry "$drop")"
[ "$dx" -eq $((screen_w - 100)) ] && [ "$dy" -eq 20 ] ||
  fail "the drop window starts at $dx,$dy instead of $((screen_w - 100)),20"
log "ok: the drop window starts at $dx,$dy"

# --- 2. minimise hides to the tray --------------------------------------------------------
xdotool windowminimize "$main_window"
wait_until 5 is_unmapped "$main_window" || fail "minimising left the main window on screen"
sleep 1
is_unmapped "$main_window" || fail "the main window came back by itself after the minimise"
is_mapped "$drop" || fail "the drop window went with the main window"
screenshot 02-minimised-to-tray
log "ok: minimised to the tray, the drop window stays"

# --- 3. double clicks on the drop window toggle the main window, every time ----------------
read -r cx cy <<<"$(window_centre "$drop")"
for round in 1 2 3 4 5 6; do
  double_click "$cx" "$cy"
  if ((round % 2 == 1)); then
    wait_until 5 is_mapped "$main_window" || fail "double click $round did not show the main window"
  else
    wait_until 5 is_unmapped "$main_window" || fail "double click $round did not hide the main window"
  fi
  sleep 0.8
done
is_unmapped "$main_window" || fail "the main window changed by itself after the double clicks"
double_click "$cx" "$cy"
wait_until 5 is_mapped "$main_window" || fail "the last double click did not show the main window"
log "ok: double clicks hide and show the main window"

# --- 4. drag, and the option off and on ----------------------------------------------------
xdotool mousemove "$cx" "$cy"
sleep 0.3
xdotool mousedown 1
for step in 1 2 3 4 5 6 7 8; do
  xdotool mousemove "$((cx - step * 30))" "$((cy + step * 20))"
  sleep 0.05
done
xdotool mouseup 1
sleep 0.5
read -r nx ny _ _ <<<"$(window_geometry "$drop")"
[ "$nx" -eq $((dx - 240)) ] && [ "$ny" -eq $((dy + 160)) ] ||
  fail "the drag left the drop window at $nx,$ny instead of $((dx - 240)),$((dy + 160))"
screenshot 03-drop-window-dragged
log "ok: the drag moved the drop window to $nx,$ny"

xdotool windowactivate --sync "$main_window"
xdotool key alt+o d
wait_until 5 bash -c "! xwininfo -id $drop >/dev/null 2>&1 || ! xwininfo -id $drop | grep -q IsViewable" ||
  fail "拖放視窗(&D) off left the drop window"
xdotool windowactivate --sync "$main_window"
xdotool key alt+o d
sleep 1
drop=$(find_drop_window)
[ -n "$drop" ] || fail "拖放視窗(&D) on brought no drop window"
read -r bx by _ _ <<<"$(window_geometry "$drop")"
[ "$bx" -eq "$dx" ] && [ "$by" -eq "$dy" ] || fail "the new drop window is at $bx,$by, not $dx,$dy"
log "ok: the option brings the drop window back at its starting place"

# --- 5. automatic shutdown: Escape, then OK -------------------------------------------------
xdotool windowactivate --sync "$main_window"
xdotool key alt+o s
sleep 0.5
screenshot 04-auto-shutdown-on
xdotool windowactivate --sync "$main_window"
xdotool key alt+f x
countdown=$(wait_window "$countdown_title" 10) || fail "no countdown after 結束(&X)"
sleep 1.5
screenshot 05-countdown
xdotool windowactivate --sync "$countdown" 2>/dev/null || true
xdotool key Escape
wait_harbrook_end || fail "the program did not end after Escape"
[ "$status" -eq 0 ] || fail "exit status $status after Escape"
[ "$(poweroff_lines)" -eq 0 ] || fail "Escape in the countdown asked for a power-off"
log "ok: Escape ended the program without a power-off"

start_harbrook
xdotool windowactivate --sync "$main_window"
xdotool key alt+f x
countdown=$(wait_window "$countdown_title" 10) || fail "the option did not survive the restart"
xdotool windowactivate --sync "$countdown" 2>/dev/null || true
xdotool key Return
wait_harbrook_end || fail "the program did not end after OK"
[ "$status" -eq 0 ] || fail "exit status $status after OK"
[ "$(poweroff_lines)" -eq 1 ] || fail "OK in the countdown did not ask for the power-off once"
log "ok: OK in the countdown asked for the power-off"

# --- 6. SIGTERM ---------------------------------------------------------------------------
# Automatic shutdown is still on: a termination signal ends the program, never the computer.
start_harbrook
queue=$(queue_file)
[ -n "$queue" ] || fail "no queue file"
rm -f "$queue"
kill -TERM "$(program_pid harbrook)"
wait_harbrook_end || fail "SIGTERM did not end the program"
[ "$status" -eq 0 ] || fail "exit status $status after SIGTERM"
[ -f "$queue" ] || fail "SIGTERM ended the program without saving the queue"
[ "$(poweroff_lines)" -eq 1 ] || fail "SIGTERM asked for a power-off"
log "ok: no power-off for a termination signal"
log "ok: SIGTERM closed the program and saved the queue"

log "PASS: the shell behaves under a real window manager; screenshots in $e2e_run_dir/shots"
