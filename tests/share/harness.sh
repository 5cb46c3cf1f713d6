#!/usr/bin/env bash
# Windows-style shares on a loopback address for the share tests: Samba serves DIR/export as
# the guest share "share" and DIR/private as "private", which only the user of this process
# may open, with the password in DIR/run/password (a user of the harness's own passdb, not a
# new system account). smbd listens on one address of 127.0.0.0/8 only, the one in
# DIR/run/address. The FUSE client smbnetfs mounts the network under DIR/mount, where
# \\PC1\share\x is DIR/mount/PC1/share/x (PC1 is a link to the address in the client's private
# configuration). Nothing outside DIR is written but a lock file in /tmp and the address on
# lo; no service of the system is started; every wait has a time limit.
#
#   harness.sh start DIR        make DIR, start smbd and the mount, print the mount folder
#   harness.sh stop-smbd DIR    stop the server (the mount stays; reads then fail)
#   harness.sh start-smbd DIR   start the server again
#   harness.sh freeze-smbd DIR  stop smbd and its connection processes with SIGSTOP
#   harness.sh thaw-smbd DIR    let them go on (SIGCONT)
#   harness.sh stop DIR         unmount and end every process started here (DIR is kept)
#
# Processes are ended only by the PIDs recorded in DIR/run.
#
# Each start takes an address of its own (a free 127.x.y.z, added to lo for the run and taken
# off at stop), so that the shares of several checkouts run side by side. Only an address
# named by HARBROOK_SHARE_ADDRESS (127.0.0.1, say) may be wanted by several at once: start
# then waits for that address's lock. A small holder process keeps the lock of the address
# until stop or, when HARBROOK_SHARE_OWNER names a process, until that process has ended
# (a test program names itself, so a killed one frees the address for the next).
set -euo pipefail

usage() {
  echo "usage: $0 start|stop|stop-smbd|start-smbd|freeze-smbd|thaw-smbd DIR" >&2
  exit 2
}

fail() {
  echo "share harness: $*" >&2
  exit 1
}

[ $# -eq 2 ] || usage
command=$1
dir=$2

port=445
lock_wait=900
host_link=PC1
# A stopped server fails a read within about 2 s instead of 80 s; the client forgets a failed
# connection after 0.5 s, so a reopen works as soon as the server is back.
mount_options=smb_timeout=3000,max_retry_count=1,neg_cache_timeout=500,local_charset=UTF-8

set_paths() {
  mkdir -p "$dir"
  dir=$(cd "$dir" && pwd)
  export_dir=$dir/export
  private_dir=$dir/private
  mount_dir=$dir/mount
  state_dir=$dir/state
  run_dir=$dir/run
  client_home=$dir/home
  server_conf=$dir/smb.conf
  smbd_pid_file=$run_dir/smbd.pid
  lock_pid_file=$run_dir/lock-holder.pid
  smbnetfs_pid_file=$run_dir/smbnetfs.pid
  address_file=$run_dir/address
  address_added_file=$run_dir/address-added
  password_file=$run_dir/password
  own_address_file=$run_dir/address-own
  address=$(cat "$address_file" 2>/dev/null || true)
}

lock_file_of() { echo "/tmp/harbrook-loopback-share-$1.lock"; }

# --- waiting -------------------------------------------------------------------------------

# wait_until SECONDS COMMAND...
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib.sh"

# port_answers [ADDRESS]: something listens on port 445 there (by default the share's).
port_answers() {
  timeout 1 bash -c "exec 3<>/dev/tcp/${1:-$address}/$port" 2>/dev/null
}

port_closed() { ! port_answers; }

share_lists() { timeout 5 ls "$mount_dir/$host_link/share" >/dev/null 2>&1; }

is_mounted() { grep -qs " $mount_dir fuse" /proc/self/mounts; }

is_unmounted() { ! is_mounted; }

# --- processes -----------------------------------------------------------------------------

# A zombie counts as ended: the process that reaps orphans here may take seconds to do so.
alive() {
  local stat
  [ -n "$1" ] && stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
  stat=${stat##*) }
  [ "${stat%% *}" != Z ]
}

dead() { ! alive "$1"; }

pid_from() {
  if [ -s "$1" ]; then tr -dc '0-9' <"$1"; fi
}

# Direct children of a PID: smbd's connection processes and the helpers
# that samba-dcerpcd forks belong to the process that was recorded.
children_of() { ps -o pid= --ppid "$1" 2>/dev/null || true; }

# end_pid PID: SIGTERM, then SIGKILL after 5 s; waits until the process is gone.
end_pid() {
  local pid=$1
  alive "$pid" || return 0
  kill -TERM "$pid" 2>/dev/null || true
  if ! wait_until 5 dead "$pid"; then
    kill -KILL "$pid" 2>/dev/null || true
    wait_until 5 dead "$pid" || fail "process $pid does not end"
  fi
}

# end_tree PID: the process and its children (children first collected, ended afterwards if
# they outlive their parent).
end_tree() {
  local pid=$1 children child
  alive "$pid" || return 0
  children=$(children_of "$pid")
  end_pid "$pid"
  for child in $children; do end_pid "$child"; done
}

# samba-dcerpcd is started by smbd on demand and writes its PID into our private pid folder;
# the PID is used only when /proc confirms that it is that program.
dcerpcd_pid() {
  local pid
  pid=$(pid_from "$state_dir/pid/samba-dcerpcd.pid")
  [ -n "$pid" ] && [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = samba-dcerpcd ] && echo "$pid"
  return 0
}

# smbd and its connection processes.
smbd_tree() {
  local pid
  pid=$(pid_from "$smbd_pid_file")
  alive "$pid" || return 0
  echo "$pid"
  children_of "$pid"
}

signal_smbd() {
  local pid
  for pid in $(smbd_tree); do kill "-$1" "$pid" 2>/dev/null || true; done
}

# --- configuration -------------------------------------------------------------------------

write_server_conf() {
  local user
  user=$(id -un)
  mkdir -p "$export_dir" "$private_dir" "$state_dir"/{pid,lock,state,cache,private,ncalrpc,bind-dns,log}
  chmod 700 "$state_dir/private"
  cat >"$server_conf" <<EOF
[global]
  server role = standalone server
  interfaces = $address/32
  bind interfaces only = yes
  disable netbios = yes
  smb ports = $port
  workgroup = HARBROOK
  server string = Harbrook test share
  map to guest = Bad User
  pid directory = $state_dir/pid
  lock directory = $state_dir/lock
  state directory = $state_dir/state
  cache directory = $state_dir/cache
  private dir = $state_dir/private
  ncalrpc dir = $state_dir/ncalrpc
  binddns dir = $state_dir/bind-dns
  log file = $state_dir/log/log.%m
  max log size = 1000
  passdb backend = tdbsam:$state_dir/private/passdb.tdb
  usershare path =
  load printers = no
  printing = bsd
  printcap name = /dev/null
  disable spoolss = yes

[share]
  path = $export_dir
  guest ok = yes
  guest only = yes
  read only = no
  force user = $user
  browseable = yes

[private]
  path = $private_dir
  guest ok = no
  valid users = $user
  read only = no
  force user = $user
  browseable = yes
EOF
}

# The user of this process in the private passdb, with a password made for this run.
add_share_user() {
  local password
  (umask 077 && head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n' >"$password_file")
  password=$(cat "$password_file")
  printf '%s\n%s\n' "$password" "$password" |
    smbpasswd -c "$server_conf" -s -a "$(id -un)" >/dev/null ||
    fail "cannot add $(id -un) to the private passdb"
}

write_client_conf() {
  mkdir -p "$client_home/.smb" "$mount_dir"
  cat >"$client_home/.smb/smb.conf" <<EOF
[global]
  name resolve order = lmhosts
  disable netbios = yes
  workgroup = HARBROOK
  client min protocol = SMB2
EOF
  # Mode 600, or smbnetfs silently ignores the auth and link lines.
  (
    umask 077
    cat >"$client_home/.smb/smbnetfs.conf" <<EOF
smb_query_browsers "false"
use_libsecret "false"
local_charset "UTF-8"
auth "guest" ""
link $host_link $address
EOF
  )
  chmod 600 "$client_home/.smb/smbnetfs.conf"
}

# --- the address and its lock ----------------------------------------------------------------

# take_lock ADDRESS SECONDS: the lock of the address on descriptor 9, waiting up to SECONDS;
# false when it stays taken.
take_lock() {
  exec 9>>"$(lock_file_of "$1")"
  flock -n 9 && return 0
  if [ "$2" -gt 0 ]; then
    echo "share harness: waiting for another user of $1:$port" >&2
    flock -w "$2" 9 && return 0
  fi
  exec 9>&-
  return 1
}

# A random address of 127.50.0.0 to 127.249.255.255 whose lock is free and where nothing
# answers.
take_own_address() {
  local attempt candidate
  for attempt in $(seq 50); do
    candidate=127.$((RANDOM % 200 + 50)).$((RANDOM % 256)).$((RANDOM % 250 + 2))
    take_lock "$candidate" 0 || continue
    if port_answers "$candidate"; then
      exec 9>&-
      continue
    fi
    address=$candidate
    touch "$own_address_file"
    return 0
  done
  fail "no free loopback address after 50 tries"
}

take_address() {
  mkdir -p "$run_dir"
  if [ -n "${HARBROOK_SHARE_ADDRESS:-}" ]; then
    case $HARBROOK_SHARE_ADDRESS in
    127.*) ;;
    *) fail "HARBROOK_SHARE_ADDRESS must be a loopback address (127.x.y.z)" ;;
    esac
    address=$HARBROOK_SHARE_ADDRESS
    take_lock "$address" "$lock_wait" || fail "$address:$port stayed in use for $lock_wait s"
  else
    take_own_address
  fi
  stop_abandoned_share
  printf '%s\n' "$dir" >"$(lock_file_of "$address")"
  echo "$address" >"$address_file"
  # The holder inherits the locked descriptor; the lock goes when it ends.
  if [ -n "${HARBROOK_SHARE_OWNER:-}" ]; then
    tail --pid="$HARBROOK_SHARE_OWNER" -f /dev/null </dev/null >/dev/null 2>&1 &
  else
    sleep infinity </dev/null >/dev/null 2>&1 &
  fi
  echo $! >"$lock_pid_file"
  exec 9>&-
  add_address_to_lo
}

# smbd binds only addresses that an interface has, and lo has only 127.0.0.1 of its own.
add_address_to_lo() {
  ip -o addr show dev lo | grep -qF " $address/" && return 0
  ip addr add "$address/32" dev lo || fail "cannot add $address to lo"
  echo "$address" >"$address_added_file"
}

remove_address_from_lo() {
  local added
  added=$(cat "$address_added_file" 2>/dev/null || true)
  [ -n "$added" ] || return 0
  ip addr del "$added/32" dev lo 2>/dev/null || true
  rm -f "$address_added_file"
}

# The lock file names the folder of the share that held the lock last. A program killed
# before its stop (a time-out, say) leaves that share running, which would keep the address:
# it is stopped here by the PIDs recorded in its own folder.
stop_abandoned_share() {
  local previous
  previous=$(head -n 1 "$(lock_file_of "$address")" 2>/dev/null || true)
  [ -n "$previous" ] && [ "$previous" != "$dir" ] && [ -d "$previous/run" ] || return 0
  if alive "$(pid_from "$previous/run/smbd.pid")" ||
    alive "$(pid_from "$previous/run/smbnetfs.pid")"; then
    echo "share harness: stopping the abandoned share of $previous" >&2
    HARBROOK_SHARE_OWNER=$$ "$0" stop "$previous" || true
  fi
}

# The lock file of an address of our own goes too: nobody else waits for it.
release_address() {
  remove_address_from_lo
  end_pid "$(pid_from "$lock_pid_file")"
  rm -f "$lock_pid_file"
  if [ -e "$own_address_file" ] && [ -n "$address" ]; then
    rm -f "$(lock_file_of "$address")" "$own_address_file"
  fi
}

# --- commands ------------------------------------------------------------------------------

start_smbd() {
  local pid
  pid=$(pid_from "$smbd_pid_file")
  alive "$pid" && fail "smbd of $dir already runs (PID $pid)"
  port_answers && fail "$address:$port is taken by a server this harness did not start"
  mkdir -p "$run_dir"
  smbd --foreground -s "$server_conf" </dev/null >>"$state_dir/log/smbd.out" 2>&1 &
  echo $! >"$smbd_pid_file"
  if ! wait_until 15 port_answers; then
    tail -n 20 "$state_dir/log/smbd.out" "$state_dir/log/log.smbd" >&2 2>/dev/null || true
    fail "smbd does not answer on $address:$port"
  fi
}

stop_smbd() {
  local pid helper
  pid=$(pid_from "$smbd_pid_file")
  helper=$(dcerpcd_pid)
  signal_smbd CONT # a frozen server acts on SIGTERM only once it runs again
  # smbd (run without --no-process-group) ends its connection processes on SIGTERM.
  [ -n "$pid" ] && end_tree "$pid"
  [ -n "$helper" ] && end_tree "$helper"
  rm -f "$smbd_pid_file"
  [ -n "$pid" ] || return 0
  wait_until 5 port_closed || fail "$address:$port still answers after smbd ended"
}

start_mount() {
  is_mounted && fail "$mount_dir is mounted already"
  HOME=$client_home smbnetfs "$mount_dir" -f \
    -o "$mount_options" \
    </dev/null >>"$state_dir/log/smbnetfs.out" 2>&1 &
  echo $! >"$smbnetfs_pid_file"
  if ! wait_until 20 share_lists; then
    tail -n 20 "$state_dir/log/smbnetfs.out" >&2 2>/dev/null || true
    fail "$mount_dir/$host_link/share does not list"
  fi
}

stop_mount() {
  local pid
  pid=$(pid_from "$smbnetfs_pid_file")
  if is_mounted; then
    timeout 10 fusermount3 -u "$mount_dir" 2>/dev/null ||
      timeout 10 fusermount3 -u -z "$mount_dir" 2>/dev/null || true
  fi
  [ -n "$pid" ] && end_tree "$pid"
  rm -f "$smbnetfs_pid_file"
  # A killed client leaves a dead mount (ENOTCONN) that only an unmount clears.
  if is_mounted; then
    timeout 10 fusermount3 -u -z "$mount_dir" 2>/dev/null || true
  fi
  wait_until 5 is_unmounted || fail "$mount_dir stays mounted"
}

set_paths
case $command in
start)
  command -v smbd >/dev/null || fail "smbd is not installed (scripts/install-share-deps.sh)"
  command -v smbnetfs >/dev/null || fail "smbnetfs is not installed (scripts/install-share-deps.sh)"
  command -v ip >/dev/null || fail "ip is not installed (scripts/install-share-deps.sh)"
  [ -e /dev/fuse ] || fail "/dev/fuse is missing"
  alive "$(pid_from "$smbd_pid_file")" && fail "the share of $dir runs already"
  is_mounted && fail "$mount_dir is mounted already"
  rm -f "$state_dir"/log/*.out "$state_dir"/log/log.*
  take_address
  # A start that fails half way leaves nothing running.
  if ! (write_server_conf && write_client_conf && add_share_user) || ! (start_smbd) ||
    ! (start_mount); then
    (stop_mount) || true
    (stop_smbd) || true
    release_address
    exit 1
  fi
  echo "$mount_dir"
  ;;
stop-smbd) stop_smbd ;;
start-smbd) start_smbd ;;
freeze-smbd) signal_smbd STOP ;;
thaw-smbd) signal_smbd CONT ;;
stop)
  status=0
  (stop_mount) || status=1
  (stop_smbd) || status=1
  release_address
  exit $status
  ;;
*) usage ;;
esac
