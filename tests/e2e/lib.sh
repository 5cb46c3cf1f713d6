# Shared helpers of the end-to-end scripts; sourced, not run.
# Every wait is bounded; every process a script starts is recorded and ended by its PID.

e2e_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo_root=$(cd "$e2e_dir/../.." && pwd)
build_dir=${HARBROOK_BUILD_DIR:-$repo_root/build}
# wait_until
source "$repo_root/scripts/lib.sh"

# The X programs these scripts drive, installed when missing (Debian package names).
install_e2e_deps() {
  "$repo_root/scripts/install-deps.sh" xvfb openbox trayer xdotool imagemagick x11-utils jq >&2
}

log() { echo "[$(date +%H:%M:%S)] $*" >&2; }

fail() {
  log "FAIL: $*"
  exit 1
}

# Points HOME, the XDG folders and the power-off command into $1, for this shell and all it
# starts: nothing a test runs can read or change the real user's settings and queue.
isolate_environment() {
  local dir=$1
  export HOME=$dir/home XDG_CONFIG_HOME=$dir/home/.config XDG_DATA_HOME=$dir/home/.local/share
  export XDG_CACHE_HOME=$dir/home/.cache XDG_RUNTIME_DIR=$dir/runtime
  mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
  unset DBUS_SESSION_BUS_ADDRESS WAYLAND_DISPLAY SESSION_MANAGER
  printf '#!/bin/sh\necho "poweroff requested: $*" >>"%s/poweroff.log"\n' "$dir" >"$dir/poweroff-recorder.sh"
  chmod +x "$dir/poweroff-recorder.sh"
  export HARBROOK_POWEROFF_COMMAND=$dir/poweroff-recorder.sh
  # Should anything ignore that variable, the usual power-off commands found on PATH only
  # write down that they were called.
  mkdir -p "$dir/guard-bin"
  local name
  for name in systemctl poweroff shutdown halt reboot loginctl; do
    printf '#!/bin/sh\necho "GUARD: %s $*" >>"%s/poweroff.log"\n' "$name" "$dir" >"$dir/guard-bin/$name"
    chmod +x "$dir/guard-bin/$name"
  done
  export PATH=$dir/guard-bin:$PATH
  export QT_QPA_PLATFORM=xcb LANG=C.UTF-8 LC_ALL=C.UTF-8
}

# Starts the X session of gui_session.sh in $1/session and takes its DISPLAY.
start_display() {
  local dir=$1 exports
  exports=$("$e2e_dir/gui_session.sh" start "$dir/session") || fail "the X session did not start"
  eval "$exports"
  log "X session on $DISPLAY"
}

stop_display() { "$e2e_dir/gui_session.sh" stop "$1/session" || true; }

# Starts a program in the background with its output in $dir/NAME.log and its PID in
# $dir/NAME.pid (the variable e2e_run_dir names dir).
start_program() {
  local name=$1
  shift
  "$@" </dev/null >"$e2e_run_dir/$name.log" 2>&1 &
  echo $! >"$e2e_run_dir/$name.pid"
}

program_pid() { cat "$e2e_run_dir/$1.pid" 2>/dev/null; }

program_runs() {
  local pid
  pid=$(program_pid "$1") || return 1
  [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null
}

# Waits up to $2 seconds for the program to end and puts its exit status in
# program_status. Call it directly, not in $(...): only this shell can collect the status.
wait_program_end() {
  local name=$1 seconds=$2 pid
  pid=$(program_pid "$name") || return 1
  wait_until "$seconds" not_running "$pid" || return 1
  program_status=0
  wait "$pid" 2>/dev/null || program_status=$?
}

# True when no process $1 is left (this shell has collected its own ended children).
not_running() { ! kill -0 "$1" 2>/dev/null; }

# Ends the program of that name, when it still runs: TERM, then KILL after 5 s.
stop_program() {
  local name=$1 pid
  pid=$(program_pid "$name") || return 0
  if kill -0 "$pid" 2>/dev/null; then
    kill -TERM "$pid" 2>/dev/null || true
    wait_program_end "$name" 5 || kill -KILL "$pid" 2>/dev/null || true
  fi
  rm -f "$e2e_run_dir/$name.pid"
}

# The id of the first visible window whose title matches $1 (xdotool's regular expression).
find_window() { xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n1; }

# Waits up to $2 seconds for a visible window titled $1 and prints its id.
wait_window() {
  wait_until "$2" window_shown "$1" || return 1
  find_window "$1"
}

window_shown() { [ -n "$(find_window "$1")" ]; }

# The visible windows of class $1, one id a line, sorted.
visible_windows() { xdotool search --onlyvisible --classname "$1" 2>/dev/null | sort; }

# True when a window of class $1 is visible now that was not in the list $2 (a popup menu
# or a dialog that has just opened); prints the new windows' ids and geometry.
new_window_since() {
  local class=$1 before=$2 id found=1
  for id in $(comm -13 <(echo "$before") <(visible_windows "$class")); do
    echo "$id $(window_geometry "$id")"
    found=0
  done
  return $found
}

# Prints "X Y W H" of a window, in screen coordinates.
window_geometry() {
  local X Y WIDTH HEIGHT
  eval "$(xdotool getwindowgeometry --shell "$1" | grep -E '^(X|Y|WIDTH|HEIGHT)=')"
  echo "$X $Y $WIDTH $HEIGHT"
}

window_centre() {
  local x y w h
  read -r x y w h <<<"$(window_geometry "$1")"
  echo "$((x + w / 2)) $((y + h / 2))"
}

# Carries a drag as a hand would: press on (fx, fy), move there in steps to (tx, ty), pause
# so the target can answer the drag's position, release.
drag_pointer() {
  local fx=$1 fy=$2 tx=$3 ty=$4 steps=12 i
  xdotool mousemove "$fx" "$fy"
  sleep 0.3
  xdotool mousedown 1
  sleep 0.2
  xdotool mousemove "$((fx + 8))" "$((fy + 8))"
  sleep 0.2
  for ((i = 1; i <= steps; i++)); do
    xdotool mousemove "$((fx + (tx - fx) * i / steps))" "$((fy + (ty - fy) * i / steps))"
    sleep 0.1
  done
  xdotool mousemove "$((tx + 2))" "$((ty + 2))"
  sleep 0.3
  xdotool mousemove "$tx" "$ty"
  sleep 0.5
  xdotool mouseup 1
}

# Screenshot of the whole screen into $e2e_run_dir/shots/NAME.png.
screenshot() {
  mkdir -p "$e2e_run_dir/shots"
  import -window root "$e2e_run_dir/shots/$1.png"
  log "screenshot shots/$1.png"
}

# Makes the folder tree $1 a person would pull from a share: nested folders, a Chinese
# name, a name with spaces, an empty file and a file of a few MB.
make_share_tree() {
  local root=$1
  mkdir -p "$root/報告 2024/第一季" "$root/報告 2024/空資料夾" "$root/data/deep/deeper"
  printf 'hello share\n' >"$root/readme.txt"
  : >"$root/empty file.dat"
  head -c $((3 * 1024 * 1024 + 12345)) /dev/urandom >"$root/data/big.bin"
  printf '一月 收入\n二月 支出\n' >"$root/報告 2024/第一季/摘要.txt"
  head -c 70000 /dev/urandom >"$root/報告 2024/第一季/圖表 1.png"
  printf 'x' >"$root/data/deep/deeper/one byte"
}

# Every file under $1 with its sha256 and every folder, relative and sorted: two trees with
# the same listing hold the same names and the same bytes.
tree_listing() {
  (cd "$1" && find . -mindepth 1 -type d -printf 'dir %p\n' | LC_ALL=C sort &&
    find . -type f -print0 | LC_ALL=C sort -z | xargs -0r sha256sum)
}

# A check that does not stop the run: a fault is written down, the run goes on to show
# everything else, and report_faults makes the run fail at the end.
faults=()
check() {
  local what=$1
  shift
  local output
  if output=$("$@" 2>&1); then
    log "ok: $what"
  else
    log "FAULT: $what${output:+ ($output)}"
    faults+=("$what")
  fi
}

report_faults() {
  ((${#faults[@]} == 0)) && return 0
  log "${#faults[@]} fault(s):"
  local fault
  for fault in "${faults[@]}"; do log "  - $fault"; done
  return 1
}

# True when at least $7 pixels (default 50) of the screenshot $1 inside the rectangle
# X=$2 Y=$3 W=$4 H=$5 have the exact colour $6 (RRGGBB).
shot_has_colour() {
  local png=$1 x=$2 y=$3 w=$4 h=$5 colour=$6 least=${7:-50} count
  count=$(/usr/bin/convert "$png" -crop "${w}x${h}+${x}+${y}" +repage -depth 8 \
    -format %c histogram:info:- | grep -i "#${colour}\b" | awk '{sum += $1} END {print sum + 0}')
  ((count >= least))
}
