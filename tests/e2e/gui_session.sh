#!/usr/bin/env bash
# A throw-away X desktop for driving Harbrook as a person would: Xvfb on a free display,
# openbox as the window manager and trayer as a small notification area.
#
#   gui_session.sh start DIR   starts the three, records their PIDs in DIR and prints
#                              "export DISPLAY=:N" once the display answers, a window
#                              manager runs and the tray has an owner
#   gui_session.sh stop DIR    ends the processes recorded in DIR, and only those
#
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

stop_session() {
  local dir=$1 name pid
  for name in trayer openbox xvfb; do
    [ -f "$dir/$name.pid" ] || continue
    pid=$(cat "$dir/$name.pid")
    if process_alive "$pid"; then
      kill -TERM "$pid" 2>/dev/null || true
      wait_until 5 process_ended "$pid" || kill -KILL "$pid" 2>/dev/null || true
    fi
    rm -f "$dir/$name.pid"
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

  # Xvfb picks a free display and writes its number to the pipe once it accepts clients.
  rm -f "$dir/display"
  mkfifo "$dir/display.fifo"
  setsid Xvfb -displayfd 3 -screen 0 "$screen_size" -nolisten tcp -noreset \
    3>"$dir/display.fifo" </dev/null >"$dir/xvfb.log" 2>&1 &
  echo $! >"$dir/xvfb.pid"
  local number=""
  read -r -t "$wait_limit" number <"$dir/display.fifo" || true
  rm -f "$dir/display.fifo"
  [ -n "$number" ] || die "Xvfb gave no display within ${wait_limit}s (see $dir/xvfb.log)"
  export DISPLAY=:$number
  echo "$DISPLAY" >"$dir/display"
  wait_until "$wait_limit" xdpyinfo || die "display $DISPLAY does not answer"

  launch "$dir" openbox openbox --sm-disable
  wait_until "$wait_limit" window_manager_runs || die "openbox did not take the display"

  launch "$dir" trayer trayer --edge top --align right --widthtype pixel --width 120 \
    --heighttype pixel --height 24 --transparent false --tint 0x303030
  wait_until "$wait_limit" tray_has_owner || die "no system tray owner appeared"

  trap - EXIT
  echo "export DISPLAY=$DISPLAY"
}

[ $# -eq 2 ] || die "usage: gui_session.sh start|stop DIR"
case $1 in
start) start_session "$2" ;;
stop) stop_session "$2" ;;
*) die "usage: gui_session.sh start|stop DIR" ;;
esac
