#!/usr/bin/env bash
# A throw-away X desktop for driving Harbrook as a person would: Xvfb on a free display,
# openbox as the window manager and trayer as a small notification area.
#
#   gui_session.sh start DIR   starts the three, records their PIDs in DIR and prints
#                              "export DISPLAY=:N" once the display answers, a window
#                              manager runs and the tray has an owner
#                              (GUI_SESSION_TRAY=later: without the tray)
#   gui_session.sh tray DIR    starts the tray of that session later, as a panel that
#                              starts after the program
#   gui_session.sh stop DIR    ends the processes recorded in DIR, and only those
#
# The display number is a random free one above 100: other runs may have X servers of
# their own on this machine at the same time.
# The programs run with HOME and the XDG folders inside DIR, so nothing of the real user's
# desktop is read or written. A failed start tears down whatever it had started.
set -euo pipefail

readonly screen_size=${GUI_SESSION_SCREEN:-1280x800x24}
readonly wait_limit=${GUI_SESSION_WAIT:-20} # seconds for each thing we wait for

die() {
  echo "gui_session: $*" >&2
  exit 1
}

# wait_until, isolate_environment
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

# Starts a program in its own process group, detached from our output, and records its PID.
launch() {
  local dir=$1 name=$2
  shift 2
  setsid "$@" </dev/null >"$dir/$name.log" 2>&1 &
  echo $! >"$dir/$name.pid"
}

# True when some client owns the system tray selection of screen 0.
tray_has_owner() {
  if command -v python3 >/dev/null; then
    python3 - <<'EOF'
import ctypes, ctypes.util, sys
x11 = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11") or "libX11.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XInternAtom.restype = ctypes.c_ulong
x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x11.XGetSelectionOwner.restype = ctypes.c_ulong
x11.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
display = x11.XOpenDisplay(None)
if not display:
    sys.exit(1)
atom = x11.XInternAtom(display, b"_NET_SYSTEM_TRAY_S0", 0)
sys.exit(0 if x11.XGetSelectionOwner(display, atom) else 1)
EOF
  else
    xdotool search --classname trayer
  fi
}

window_manager_runs() {
  xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'
}

# True while the process runs (a zombie left by our own child counts as ended).
process_alive() {
  local state
  state=$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null) || return 1
  [ -n "$state" ] && [ "$state" != Z ]
}

process_ended() { ! process_alive "$1"; }

# Ends the process whose PID the file holds, when it still runs, and forgets it.
stop_process() {
  local file=$1 pid
  [ -f "$file" ] || return 0
  pid=$(cat "$file")
  if process_alive "$pid"; then
    kill -TERM "$pid" 2>/dev/null || true
    wait_until 5 process_ended "$pid" || kill -KILL "$pid" 2>/dev/null || true
  fi
  rm -f "$file"
}

stop_session() {
  local dir=$1 name
  for name in trayer openbox xvfb; do
    stop_process "$dir/$name.pid"
  done
}

start_session() {
  local dir=$1
  mkdir -p "$dir"
  dir=$(cd "$dir" && pwd)
  [ -f "$dir/xvfb.pid" ] && kill -0 "$(cat "$dir/xvfb.pid")" 2>/dev/null &&
    die "a session already runs in $dir"
  trap 'stop_session "$dir"' EXIT
  isolate_environment "$dir"

  start_xvfb "$dir" || die "no free display for Xvfb (see $dir/xvfb.log)"
  echo "$DISPLAY" >"$dir/display"

  launch "$dir" openbox openbox --sm-disable
  wait_until "$wait_limit" window_manager_runs || die "openbox did not take the display"

  [ "${GUI_SESSION_TRAY:-now}" = later ] || start_tray "$dir"
  trap - EXIT
  echo "export DISPLAY=$DISPLAY"
}

# Tries random display numbers above 100 that show no sign of another server; a server that
# lost the race for its number ends at once, and the next number is tried.
start_xvfb() {
  local dir=$1 number attempt
  for attempt in $(seq 1 20); do
    number=$((100 + RANDOM % 800))
    [ -e "/tmp/.X$number-lock" ] || [ -e "/tmp/.X11-unix/X$number" ] && continue
    setsid Xvfb ":$number" -screen 0 "$screen_size" -nolisten tcp -noreset \
      </dev/null >"$dir/xvfb.log" 2>&1 &
    echo $! >"$dir/xvfb.pid"
    export DISPLAY=:$number
    if wait_until "$wait_limit" display_answers "$(cat "$dir/xvfb.pid")"; then
      xdpyinfo >/dev/null 2>&1 && return 0
    fi
    stop_process "$dir/xvfb.pid"
  done
  return 1
}

# True once the display answers; fails at once (ending the wait) when Xvfb has gone.
display_answers() {
  xdpyinfo >/dev/null 2>&1 && return 0
  process_alive "$1" || return 0
  return 1
}

start_tray() {
  local dir=$1
  launch "$dir" trayer trayer --edge top --align right --widthtype pixel --width 120 \
    --heighttype pixel --height 24 --transparent false --tint 0x303030
  wait_until "$wait_limit" tray_has_owner || die "no system tray owner appeared"
}

tray_later() {
  local dir=$1
  [ -f "$dir/display" ] || die "no session in $dir"
  isolate_environment "$dir"
  export DISPLAY=$(cat "$dir/display")
  start_tray "$dir"
}

[ $# -eq 2 ] || die "usage: gui_session.sh start|tray|stop DIR"
case $1 in
start) start_session "$2" ;;
tray) tray_later "$2" ;;
stop) stop_session "$2" ;;
*) die "usage: gui_session.sh start|tray|stop DIR" ;;
esac
