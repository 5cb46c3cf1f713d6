#!/usr/bin/env bash
# The Debian package as a user gets it: built by scripts/package.sh, checked (lintian, the
# manuals, the AppStream metadata, the completion), installed with apt-get, its programs run
# with private folders, then purged, after which nothing of it may be left.
#
# It installs into the system folders, so it needs root or sudo and skips without them; it
# also skips when a harbrook package is already installed, which it would replace. One run
# at a time per machine (a lock), every wait with its own time limit.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=scripts/lib.sh
. "$root/scripts/lib.sh"

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  if ! sudo -n true 2>/dev/null; then
    echo "package test skipped: installing the package needs root or sudo"
    exit 0
  fi
  sudo_cmd=(sudo -n)
fi
# Never a password prompt in a test: sudo without asking, in place of the shared as_root.
as_root() { "${sudo_cmd[@]}" "$@"; }

passed=0
failed=0
pass() { passed=$((passed + 1)); echo "ok: $1"; }
fail() { failed=$((failed + 1)); echo "FAILED: $1"; }
check() { # description command...
  local what=$1
  shift
  if "$@"; then pass "$what"; else fail "$what"; fi
}
finish() {
  echo "package: $passed passed, $failed failed"
  [ "$failed" -eq 0 ]
  exit
}

"$root/scripts/install-deps.sh" lintian appstream groff man-db bash-completion \
  desktop-file-utils dpkg-dev file || { fail "installing the checking tools"; finish; }

exec 9>/tmp/harbrook-package-test.lock
if ! flock -w 1800 9; then
  fail "another package test kept the machine-wide lock for 30 minutes"
  finish
fi
if dpkg-query -W -f='${Status}' harbrook 2>/dev/null | grep -q "ok installed"; then
  echo "package test skipped: a harbrook package is installed here, and the test would replace it"
  exit 0
fi

work=$(mktemp -d /tmp/harbrook-package-XXXXXX)
chmod 755 "$work" # apt reads the .deb as its own unprivileged user
app_pid=
installed=false
cleanup() {
  [ -n "$app_pid" ] && kill -KILL "$app_pid" 2>/dev/null
  $installed && as_root apt-get purge -y -q harbrook >/dev/null 2>&1
  rm -rf "$work"
}
trap cleanup EXIT

# --- the package file ----------------------------------------------------------------------

if ! "$root/scripts/package.sh" "$work/deb" >"$work/package.log" 2>&1; then
  cat "$work/package.log"
  fail "scripts/package.sh builds the package"
  finish
fi
deb=$(ls "$work"/deb/harbrook_*.deb)
chmod 644 "$deb"
pass "scripts/package.sh builds $(basename "$deb")"
version=$(dpkg-deb -f "$deb" Version)
field() { dpkg-deb -f "$deb" "$1"; }

has_fields() {
  local depends recommends
  depends=$(field Depends)
  recommends=$(field Recommends)
  local missing=0 want
  for want in libqt6core6 libqt6widgets6 libc6; do
    [[ $depends == *"$want"* ]] || { echo "Depends lacks $want: $depends"; missing=1; }
  done
  for want in fonts-noto-cjk gvfs-backends gvfs-fuse "gnome-keyring | kwalletmanager"; do
    [[ $recommends == *"$want"* ]] || { echo "Recommends lacks $want: $recommends"; missing=1; }
  done
  [ "$(basename "$deb")" = "harbrook_${version}_$(dpkg --print-architecture).deb" ] || missing=1
  return $missing
}
check "the control fields: generated Depends, the desktop's Recommends, the file name" has_fields

lintian_clean() {
  timeout 600 lintian --fail-on error --display-info --pedantic "$deb" >"$work/lintian.log" 2>&1
  local status=$?
  grep -E '^[EWIPX]: ' "$work/lintian.log" | sed 's/^/  lintian /'
  return $status
}
check "lintian finds no error" lintian_clean

unpacked=$work/unpacked
dpkg-deb -x "$deb" "$unpacked"

no_rpath() {
  local binary found=0
  for binary in "$unpacked"/usr/bin/*; do
    if readelf -d "$binary" | grep -E '\((RPATH|RUNPATH)\)'; then
      echo "$binary has a library search path"
      found=1
    fi
  done
  return $found
}
check "the installed binaries carry no RPATH or RUNPATH" no_rpath

# man-db renders manuals through preconv on the terminal device: the same check as lintian's.
manuals_render() {
  local page warnings bad=0
  for page in harbrook harbrook-cli; do
    local file=$unpacked/usr/share/man/man1/$page.1.gz
    warnings=$(
      LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 \
        man --warnings -E UTF-8 -l -Tutf8 -Z "$file" 2>&1 >/dev/null
      zcat "$file" | groff -k -ww -z -man -Tutf8 2>&1
    )
    [ -z "$warnings" ] || { echo "$page(1): $warnings"; bad=1; }
  done
  return $bad
}
check "man -l and groff -ww render both manuals without a warning" manuals_render

# What the programs know and the manuals must name: every verb and option harbrook-cli
# lists in its help (the completion must offer them too), and every environment variable
# the README lists.
manuals_complete() {
  local cli_page gui_page help completion verb option variable bad=0
  cli_page=$(zcat "$unpacked/usr/share/man/man1/harbrook-cli.1.gz" | sed 's/\\-/-/g')
  gui_page=$(zcat "$unpacked/usr/share/man/man1/harbrook.1.gz" | sed 's/\\-/-/g')
  help=$("$unpacked/usr/bin/harbrook-cli" help)
  completion=$(cat "$unpacked/usr/share/bash-completion/completions/harbrook-cli")
  for verb in $(awk '/^  harbrook-cli/ {print $2}' <<<"$help" | tr '|' ' '); do
    grep -qE "^\.B[IR]? \"?$verb" <<<"$cli_page" || { echo "harbrook-cli(1) lacks $verb"; bad=1; }
    grep -qwe "$verb" <<<"$completion" || { echo "the completion lacks $verb"; bad=1; }
  done
  for option in $(grep -oE -- '--[a-z-]+' <<<"$help" | sort -u); do
    grep -qwe "$option" <<<"$cli_page" || { echo "harbrook-cli(1) lacks $option"; bad=1; }
    grep -qwe "$option" <<<"$completion" || { echo "the completion lacks $option"; bad=1; }
  done
  for variable in $(grep -oE 'HARBROOK_[A-Z_]+' "$root/README.md" | sort -u); do
    grep -q "$variable" <<<"$gui_page$cli_page" || { echo "no manual names $variable"; bad=1; }
  done
  return $bad
}
check "manuals and completion name every verb and option of the help, manuals every variable" \
  manuals_complete

metadata_valid() {
  appstreamcli validate --no-net --pedantic "$unpacked"/usr/share/metainfo/*.metainfo.xml &&
    appstreamcli validate-tree --no-net "$unpacked" &&
    desktop-file-validate "$unpacked/usr/share/applications/harbrook.desktop"
}
check "appstreamcli validate --no-net and desktop-file-validate accept the metadata" \
  metadata_valid

# --- installed -----------------------------------------------------------------------------

# The Recommends pull a desktop's worth of packages (GVfs, a keyring) into a test machine:
# apt must be able to resolve them, but the test installs without them.
recommends_resolve() {
  as_root timeout 600 apt-get install -s -q "$deb" >"$work/apt-simulate.log" 2>&1 ||
    { cat "$work/apt-simulate.log"; return 1; }
}
check "apt-get could install the package with its Recommends" recommends_resolve
apt_options=(-y -q -o DPkg::Lock::Timeout=300)
if as_root timeout 900 apt-get install "${apt_options[@]}" --no-install-recommends "$deb" \
  >"$work/apt.log" 2>&1; then
  installed=true
  pass "apt-get install ./$(basename "$deb")"
else
  cat "$work/apt.log"
  fail "apt-get install ./$(basename "$deb")"
  finish
fi
dpkg-query -L harbrook >"$work/files"

# Every run of an installed program gets a private home, XDG folders, a power-off recorder
# and a time limit.
home=$work/home
mkdir -p "$home"/{config,data,cache,state,runtime}
chmod 700 "$home/runtime"
printf '#!/bin/sh\necho "poweroff $*" >> "%s"\n' "$home/poweroff.record" >"$home/poweroff.sh"
chmod 755 "$home/poweroff.sh"
private_env=(env HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data"
  XDG_CACHE_HOME="$home/cache" XDG_STATE_HOME="$home/state" XDG_RUNTIME_DIR="$home/runtime"
  HARBROOK_POWEROFF_COMMAND="$home/poweroff.sh" QT_QPA_PLATFORM=offscreen)
private() { timeout 60 "${private_env[@]}" "$@"; }

check "the installed harbrook-cli --version names the package's version" \
  test "$(private /usr/bin/harbrook-cli --version)" = "harbrook-cli $version"

copies_one_file() {
  mkdir -p "$work/from" "$work/to"
  head -c 300000 /dev/urandom >"$work/from/report.bin"
  private /usr/bin/harbrook-cli add "$work/copy.tlx" --save "$work/to" \
    "$work/from/report.bin" >/dev/null &&
    private /usr/bin/harbrook-cli run "$work/copy.tlx" >"$work/run.log" &&
    cmp "$work/from/report.bin" "$work/to/report.bin"
}
check "the installed harbrook-cli queues and copies one file" copies_one_file

# bash-completion finds the file by the command's name and completes verbs, options,
# answers and the row numbers of a queue.
completes() { # "expected words" command line... (the last word is the one completed)
  local expected=$1 words
  shift
  words=$(private bash -c '
    source /usr/share/bash-completion/bash_completion
    _completion_loader harbrook-cli
    COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1))
    COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}
    _harbrook_cli harbrook-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    printf "%s\n" "${COMPREPLY[@]}"' bash "$@" | sort | xargs)
  expected=$(tr ' ' '\n' <<<"$expected" | sort | xargs)
  [ "$words" = "$expected" ] ||
    { echo "completing '$*': got '$words', want '$expected'"; return 1; }
}
completion_works() {
  private /usr/bin/harbrook-cli add "$work/rows.tlx" --save "$work/to" /a /b >/dev/null &&
    private /usr/bin/harbrook-cli add "$work/rows.tlx" --save "$work/to" /c >/dev/null || return 1
  local bad=0
  completes "show schedule" harbrook-cli s || bad=1
  completes "--resume" harbrook-cli add q --res || bad=1
  completes "--save -- --wait-on-error --abandon-on-error" harbrook-cli add q --ask - || bad=1
  completes "overwrite" harbrook-cli run q --answer o || bad=1
  completes "--answer --credentials --json" harbrook-cli run q - || bad=1
  completes "1 2" harbrook-cli pause "$work/rows.tlx" "" || bad=1
  return $bad
}
check "bash completion of the installed harbrook-cli" completion_works

# The window starts offscreen, writes its settings, and closes on SIGTERM the normal way:
# exit status 0, the queue written, no power-off.
process_ended() { # pid: gone, or a zombie waiting for this shell's wait
  local state=Z
  [ -r "/proc/$1/stat" ] && read -r _ _ state _ <"/proc/$1/stat"
  [ "$state" = Z ]
}
window_starts_and_closes() {
  local settings="$home/config/Local AppWizard-Generated Applications/Harbrook.conf"
  # Started as a plain command, so that $! is the program's own PID (env execs it).
  "${private_env[@]}" /usr/bin/harbrook >"$work/harbrook.log" 2>&1 &
  app_pid=$!
  if ! wait_until 30 test -s "$settings"; then
    echo "no settings file after 30 s"
    return 1
  fi
  sleep 1 # the event loop runs, and with it the close path the signal goes to
  kill -TERM "$app_pid"
  if ! wait_until 30 process_ended "$app_pid"; then
    echo "harbrook still runs 30 s after SIGTERM"
    return 1
  fi
  wait "$app_pid"
  local status=$?
  app_pid=
  [ $status -eq 0 ] || { echo "exit status $status"; cat "$work/harbrook.log"; return 1; }
  [ -f "$home/data/Harbrook/Harb.tlx" ] || { echo "no queue file written at close"; return 1; }
  [ ! -e "$home/poweroff.record" ] || { echo "the power-off command ran"; return 1; }
}
check "the installed harbrook starts offscreen and closes on SIGTERM" window_starts_and_closes

# --- purged --------------------------------------------------------------------------------

if as_root timeout 900 apt-get purge "${apt_options[@]}" harbrook >"$work/purge.log" 2>&1; then
  installed=false
  pass "apt-get purge harbrook"
else
  cat "$work/purge.log"
  fail "apt-get purge harbrook"
fi
# A folder of the package may stay only where another package owns it too.
nothing_left() {
  local path left=0
  ! dpkg-query -W -f='${Status}' harbrook 2>/dev/null | grep -q "installed" || left=1
  while IFS= read -r path; do
    [ -e "$path" ] || continue
    if [ -d "$path" ] && [ ! -L "$path" ] && dpkg-query -S "$path" >/dev/null 2>&1; then
      continue
    fi
    echo "left behind: $path"
    left=1
  done <"$work/files"
  return $left
}
check "nothing of the package is left in the system folders" nothing_left

finish
