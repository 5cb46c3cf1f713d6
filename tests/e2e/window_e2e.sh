#!/usr/bin/env bash
# What only a real window manager shows (Xvfb + openbox, a tray that starts late):
#
#  1. without a notification area, minimising keeps the main window on the taskbar (iconic)
#     and the drop window on screen; a tray that appears later gets the icon, and then
#     minimising hides the window to it;
#  2. hiding to the tray and showing again puts the main window back exactly where it was,
#     every time, also after the window manager moved it (no xdotool windowmove anywhere);
#  3. Alt+F4 on the drop window does nothing; a window hidden in a tray that goes away, with
#     no drop window, comes back by itself;
#  4. the dialogs' frames: no maximise action, no minimise or maximise box asked for, a close
#     box only where the dialog has a system menu; a message box is wide enough for its
#     caption; the folder browser of 瀏覽;
#  5. the countdown comes back when minimised; SIGTERM during it ends the program within 2 s
#     without a power-off;
#  6. the display goes away while a job runs (during the same-file question, and during a
#     copy): the program ends within 2 s without a crash, and the queue holds the job paused.
#
#   tests/e2e/window_e2e.sh [RUN_DIR]     (default: a new folder under /tmp)
set -Eeuo pipefail
source "$(dirname "$0")/lib.sh"
trap 'log "FAIL: line $LINENO: $BASH_COMMAND"' ERR
install_e2e_deps

readonly main_title='^霞舟 0\.1 - Harbrook$'

e2e_run_dir=${1:-$(mktemp -d /tmp/harbrook-window-e2e.XXXXXX)}
mkdir -p "$e2e_run_dir"
e2e_run_dir=$(cd "$e2e_run_dir" && pwd)
harbrook=$build_dir/app/harbrook
cli=$build_dir/cli/harbrook-cli
for program in "$harbrook" "$cli"; do
  [ -x "$program" ] || fail "missing $program: build first"
done

cleanup() {
  stop_program harbrook-second
  stop_program harbrook
  stop_display "$e2e_run_dir"
}
trap cleanup EXIT
isolate_environment "$e2e_run_dir"
log "run folder $e2e_run_dir"

# --- what the window manager says about a window ------------------------------------------

# "X Y" of the window's client area on the screen (xdotool adds the frame to its Y).
client_place() {
  xwininfo -id "$1" | awk '/Absolute upper-left X/ {x = $4} /Absolute upper-left Y/ {y = $4}
    END {print x, y}'
}
client_width() { xwininfo -id "$1" | awk '/^ *Width:/ {print $2}'; }
is_viewable() { xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable'; }
is_gone() { ! is_viewable "$1"; }
is_iconic() { xprop -id "$1" WM_STATE 2>/dev/null | grep -q 'window state: Iconic'; }
is_withdrawn() { ! xprop -id "$1" WM_STATE 2>/dev/null | grep -q 'window state: \(Normal\|Iconic\)'; }
allowed_actions() { xprop -id "$1" _NET_WM_ALLOWED_ACTIONS 2>/dev/null; }
# The _MOTIF_WM_HINTS words: flags functions decorations.
motif_hints() {
  xprop -id "$1" _MOTIF_WM_HINTS 2>/dev/null | sed -n 's/.*= //p' | tr -d ',' | awk '{print $1, $2, $3}'
}

# Not maximisable (a fixed size), no minimise or maximise box asked for, and a system menu
# and close box only when $2 is "close".
frame_as_a_modal_frame() {
  local id=$1 wants=$2 flags functions decorations
  if allowed_actions "$id" | grep -q 'MAXIMIZE\|_NET_WM_ACTION_RESIZE'; then
    echo "the window manager may resize or maximise it: $(allowed_actions "$id")"
    return 1
  fi
  read -r flags functions decorations <<<"$(motif_hints "$id")"
  if ((decorations & 0x60)); then
    echo "it asks for a minimise or maximise box (decorations $decorations)"
    return 1
  fi
  if ((flags & 1)) && ((functions & 0x18)); then
    echo "it allows minimising or maximising (functions $functions)"
    return 1
  fi
  local menu=$((decorations & 0x10))
  if [ "$wants" = close ] && ((menu == 0)); then
    echo "no system menu (decorations $decorations)"
    return 1
  fi
  if [ "$wants" != close ] && ((menu != 0)); then
    echo "a system menu it should not have (decorations $decorations)"
    return 1
  fi
}

note_frame() {
  log "NOTE: $2: allowed actions $(allowed_actions "$1" | sed 's/.*= //'); motif $(motif_hints "$1")"
}

# --- the program's windows --------------------------------------------------------------

start_harbrook() {
  start_program harbrook "$harbrook" "$@"
  main_window=$(wait_window "$main_title" 30) ||
    fail "no main window ($(cat "$e2e_run_dir/harbrook.log"))"
  sleep 1
}

# The drop window: the program's small window that is not the tray icon (which fits the
# tray's 24 px strip).
find_drop_window() {
  local id x y w h
  for id in $(xdotool search --onlyvisible --classname harbrook 2>/dev/null); do
    read -r x y w h <<<"$(window_geometry "$id")"
    if ((w >= 30 && w <= 64 && h >= 30 && h <= 64)); then echo "$id"; fi
  done | head -n1 || true
}

# The tray icon: the program's window inside the tray's strip at the top right.
find_tray_icon() {
  local id x y w h
  for id in $(xdotool search --classname harbrook 2>/dev/null); do
    read -r x y <<<"$(client_place "$id")"
    read -r _ _ w h <<<"$(window_geometry "$id")"
    if ((y >= 0 && y < 24 && x > 1000 && w < 30 && h < 30)) && is_viewable "$id"; then echo "$id"; fi
  done | head -n1 || true
}

double_click_drop() {
  local cx cy
  read -r cx cy <<<"$(window_centre "$drop")"
  xdotool mousemove "$cx" "$cy"
  sleep 0.3
  xdotool click --repeat 2 --delay 60 1
}

# Hides to the tray ($2: "drop" double-clicks the drop window, "minimise" asks the window
# manager to minimise) and shows again through the drop window, $1 times; every time the
# main window must come back where it was before.
check_round_trips() {
  local rounds=$1 how=$2 before after round
  before=$(client_place "$main_window")
  for round in $(seq 1 "$rounds"); do
    if [ "$how" = minimise ]; then xdotool windowminimize "$main_window"; else double_click_drop; fi
    wait_until 5 is_gone "$main_window" || { echo "round $round did not hide"; return 1; }
    sleep 0.5
    double_click_drop
    wait_until 5 is_viewable "$main_window" || { echo "round $round did not show"; return 1; }
    sleep 0.7
    after=$(client_place "$main_window")
    [ "$after" = "$before" ] || { echo "round $round: at $after, was at $before"; return 1; }
  done
}

queue_json() { "$cli" show "$1" --json; }

# A menu command by its keys: Alt+$1 opens the menu, $2 picks the item.
menu_key() {
  xdotool windowactivate --sync "$main_window" 2>/dev/null || true
  sleep 0.3
  xdotool key --clearmodifiers "alt+$1"
  sleep 0.7
  xdotool key "$2"
  sleep 0.7
}
job_state() { queue_json "$1" | jq '.jobs[0].state'; }
poweroff_lines() { [ -f "$e2e_run_dir/poweroff.log" ] && wc -l <"$e2e_run_dir/poweroff.log" || echo 0; }

# Waits for harbrook's end, at most 10 s, and sets ended_ms (-1: still running) and
# program_status. Call it directly: only this shell can collect the exit status.
wait_harbrook_end_timed() {
  local start
  start=$(date +%s%N)
  ended_ms=-1
  program_status=
  wait_program_end harbrook 10 || return 0
  ended_ms=$((($(date +%s%N) - start) / 1000000))
}
ended_within() { ((ended_ms >= 0 && ended_ms <= $1)) || { echo "ended after $ended_ms ms (-1: not at all)"; return 1; }; }

# --- 1. no notification area yet, then a tray that starts later ----------------------------
GUI_SESSION_TRAY=later start_display "$e2e_run_dir"
start_harbrook
screenshot 01-start-without-tray
drop=$(find_drop_window)
[ -n "$drop" ] || fail "no drop window at start"
check "no tray icon while there is no tray" test -z "$(find_tray_icon)"
xdotool windowminimize "$main_window"
check "without a tray, minimising keeps a taskbar entry (iconic)" wait_until 5 is_iconic "$main_window"
sleep 1
check "without a tray, the drop window stays on screen when minimising" is_viewable "$drop"
screenshot 02-minimised-without-tray
xdotool windowactivate "$main_window" 2>/dev/null || xdotool windowmap "$main_window"
wait_until 5 is_viewable "$main_window" || fail "the minimised main window did not come back"
sleep 0.5

"$e2e_dir/gui_session.sh" tray "$e2e_run_dir/session" || fail "the late tray did not start"
tray_icon_shown() { [ -n "$(find_tray_icon)" ]; }
check "a tray that starts later gets the icon" wait_until 10 tray_icon_shown
sleep 1
screenshot 03-tray-started-later
xdotool windowminimize "$main_window"
check "with the tray, minimising hides to it" wait_until 5 is_withdrawn "$main_window"
check "the drop window stays on screen when hidden to the tray" is_viewable "$drop"
screenshot 04-hidden-to-late-tray
double_click_drop
wait_until 5 is_viewable "$main_window" || fail "the drop window did not bring the main window back"
sleep 0.7

# --- 2. the same place after hide and show, before and after a move by the window manager --
check "hide and show keep the main window's place (6 rounds)" check_round_trips 6 drop
check "minimise and show keep the main window's place (3 rounds)" check_round_trips 3 minimise
read -r x y <<<"$(client_place "$main_window")"
# A move as a person makes it: the title bar dragged by the window manager.
xdotool mousemove "$((x + 300))" "$((y - 10))"
sleep 0.3
xdotool mousedown 1
for step in 1 2 3 4 5 6; do
  xdotool mousemove "$((x + 300 + step * 20))" "$((y - 10 + step * 15))"
  sleep 0.05
done
xdotool mouseup 1
sleep 0.5
moved=$(client_place "$main_window")
check "the title bar drag moved the window" test "$moved" != "$x $y"
check "hide and show keep the place the window manager moved it to (3 rounds)" check_round_trips 3 drop
check "minimise and show keep the place the window manager moved it to (2 rounds)" check_round_trips 2 minimise
screenshot 05-after-round-trips

# --- 3. Alt+F4 on the drop window ---------------------------------------------------------
xdotool windowactivate "$drop" 2>/dev/null || xdotool windowfocus "$drop" 2>/dev/null || true
sleep 0.5
if [ "$(xdotool getactivewindow 2>/dev/null)" = "$drop" ]; then
  xdotool key --clearmodifiers alt+F4
  sleep 1
  check "Alt+F4 on the drop window leaves it on screen" is_viewable "$drop"
  check "Alt+F4 on the drop window does not end the program" program_runs harbrook
else
  check "the drop window can be made the active window for Alt+F4" false
fi

# --- 3b. the tray goes away while the window hides in it, with no drop window --------------
menu_key o d
check "設定 > 拖放視窗 takes the drop window away" wait_until 5 is_gone "$drop"
xdotool windowminimize "$main_window"
wait_until 5 is_withdrawn "$main_window" || fail "minimising did not hide to the tray"
kill -TERM "$(cat "$e2e_run_dir/session/trayer.pid")"
check "a window hidden in a tray that went away comes back" wait_until 5 is_viewable "$main_window"
screenshot 05b-back-after-the-tray-went-away
menu_key o d
drop=$(find_drop_window)
[ -n "$drop" ] || fail "設定 > 拖放視窗 did not bring the drop window back"

# --- 4. dialog frames ---------------------------------------------------------------------
# The second-instance warning.
start_program harbrook-second "$harbrook"
warning=$(wait_window '^警告$' 15) || fail "no warning for the second copy"
sleep 0.5
screenshot 06-second-copy-warning
check "the second-instance warning has a modal frame with a close box" frame_as_a_modal_frame "$warning" close
note_frame "$warning" "second-instance warning"
xdotool windowactivate --sync "$warning" 2>/dev/null || true
xdotool key Return
wait_program_end harbrook-second 15 || fail "the second copy did not end"

# The default settings dialog, and its folder browser.
options=
for attempt in 1 2 3; do
  menu_key o o
  options=$(wait_window '^預設下載內容$' 5) && break
done
[ -n "$options" ] || fail "設定 > 選項 opened no dialog"
sleep 0.5
screenshot 07-options-dialog
check "the download settings dialog has a modal frame without a close box" frame_as_a_modal_frame "$options" none
note_frame "$options" "download settings dialog"
read -r ox oy <<<"$(client_place "$options")"
ow=$(client_width "$options")
# 瀏覽, right of the folder box near the top of the page.
xdotool windowactivate --sync "$options" 2>/dev/null || true
xdotool key --clearmodifiers Tab
sleep 0.2
xdotool key space
browser=$(wait_window '^選擇工作儲存目錄$' 10) || true
check "瀏覽 opens the folder browser" test -n "$browser"
if [ -n "$browser" ]; then
  sleep 1
  screenshot 08-folder-browser
  xdotool windowactivate --sync "$browser" 2>/dev/null || true
  xdotool key Escape
  wait_until 5 is_gone "$browser" || fail "Escape did not close the folder browser"
fi
xdotool windowactivate --sync "$options" 2>/dev/null || true
xdotool key Escape
wait_until 5 is_gone "$options" || fail "Escape did not close the settings dialog"
log "options dialog at $ox,$oy, $ow px wide"

# --- 5. the countdown: minimised it comes back; SIGTERM cancels it ------------------------
# 設定 > 傳送完畢自動關機, until the checkpointed queue says it is on.
queue_file() { find "$XDG_DATA_HOME" -name Harb.tlx -print -quit 2>/dev/null; }
auto_shutdown_on() { [ "$(queue_json "$(queue_file)" | jq .autoShutdown)" = 1 ]; }
for attempt in 1 2 3; do
  auto_shutdown_on && break
  menu_key o s
done
auto_shutdown_on || fail "設定 > 傳送完畢自動關機 did not turn automatic shutdown on"
countdown=
for attempt in 1 2 3; do
  menu_key f x
  countdown=$(wait_window '^警告!$' 5) && break
done
[ -n "$countdown" ] || fail "no countdown after 結束(&X)"
sleep 1.2
screenshot 09-countdown
check "the countdown has a modal frame with a close box" frame_as_a_modal_frame "$countdown" close
note_frame "$countdown" "countdown"
xdotool windowminimize "$countdown"
check "a minimised countdown comes back at the next tick" wait_until 3 is_viewable "$countdown"
sleep 0.3
screenshot 10-countdown-back
kill -TERM "$(program_pid harbrook)"
wait_harbrook_end_timed
check "SIGTERM during the countdown ends the program within 2 s" ended_within 2000
check "SIGTERM during the countdown ends with status 0" test "${program_status:-x}" = 0
check "SIGTERM during the countdown powers nothing off" test "$(poweroff_lines)" = 0

# A malformed queue file: its message box must show its caption.
bad_queue=$e2e_run_dir/bad.tlx
"$cli" add "$bad_queue" --save "$e2e_run_dir" /srv/first >/dev/null
head -c 40 "$bad_queue" >"$bad_queue.cut" && mv "$bad_queue.cut" "$bad_queue"
start_program harbrook "$harbrook" "$bad_queue"
format_box=$(wait_window '^Harbrook$' 15) || fail "no message box for the malformed queue file"
sleep 0.5
screenshot 11-format-error-box
box_width=$(client_width "$format_box")
check "the format error box is wide enough for its caption ($box_width px)" test "$box_width" -ge 190
xdotool windowactivate --sync "$format_box" 2>/dev/null || true
xdotool key Return
main_window=$(wait_window "$main_title" 15) || fail "no main window after the format error"
kill -TERM "$(program_pid harbrook)"
wait_program_end harbrook 10 || fail "the program did not end on SIGTERM"

# --- 6. the display goes away while a job runs --------------------------------------------
# Each case has a session of its own, whose X server it ends.
stop_display "$e2e_run_dir"
mkdir -p "$e2e_run_dir/source" "$e2e_run_dir/save"
# Cuts the display while the job named by $1 runs: "ask" waits in the same-file question,
# "copy" is in the middle of a large copy.
display_gone_while() {
  local mode=$1 queue=$e2e_run_dir/gone-$1.tlx file
  file=$e2e_run_dir/source/$mode.bin
  rm -f "$queue" "$e2e_run_dir/save/$mode.bin"
  if [ "$mode" = ask ]; then
    head -c 300000 /dev/urandom >"$file"
    head -c 1000 "$file" >"$e2e_run_dir/save/$mode.bin"
    "$cli" add "$queue" --save "$e2e_run_dir/save" --ask "$file" >/dev/null
  else
    truncate -s 40G "$file"
    "$cli" add "$queue" --save "$e2e_run_dir/save" --overwrite "$file" >/dev/null
  fi
  "$cli" pause "$queue" 1 >/dev/null
  start_display "$e2e_run_dir"
  start_harbrook "$queue"
  # The paused job's row: a double click schedules it.
  read -r wx wy <<<"$(client_place "$main_window")"
  xdotool mousemove "$((wx + 330))" "$((wy + 90))" click --repeat 2 --delay 80 1
  if [ "$mode" = ask ]; then
    question=$(wait_window "^$mode\\.bin\$" 10) || fail "no same-file question"
    sleep 0.5
    screenshot 12-same-file-question
    check "the same-file question has a modal frame without a close box" frame_as_a_modal_frame "$question" none
    note_frame "$question" "same-file question"
  else
    copy_started() { [ -f "$e2e_run_dir/save/$mode.bin" ] && (($(stat -c %s "$e2e_run_dir/save/$mode.bin") > 0)); }
    wait_until 10 copy_started || fail "the copy did not start"
    sleep 0.5
  fi
  kill -TERM "$(cat "$e2e_run_dir/session/xvfb.pid")"
  wait_harbrook_end_timed
  [ "$ended_ms" -ge 0 ] || stop_program harbrook
  check "display gone during the $mode: the program ends within 2 s" ended_within 2000
  check "display gone during the $mode: no crash (status ${program_status:-none})" \
    test "${program_status:-255}" -lt 128
  check "display gone during the $mode: the queue holds the job, paused" \
    test "$(job_state "$queue")" = 2
  [ "$mode" != ask ] || check "display gone during the question: the job asks again" \
    test "$(queue_json "$queue" | jq '.jobs[0].askSameFile')" = 1
  stop_display "$e2e_run_dir"
  rm -f "$file"
}
display_gone_while ask
display_gone_while copy

report_faults || fail "see the faults above; screenshots in $e2e_run_dir/shots"
log "PASS: the window behaves under a real window manager; screenshots in $e2e_run_dir/shots"
