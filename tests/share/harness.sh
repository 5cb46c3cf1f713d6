#!/usr/bin/env bash
# A Windows-style share on loopback for the share tests: Samba serves DIR/export as the guest
# share "share" on 127.0.0.1 only, and the FUSE client smbnetfs mounts the network under
# DIR/mount, where \\PC1\share\x is DIR/mount/PC1/share/x (PC1 is a link to 127.0.0.1 in the
# client's private configuration). Nothing outside DIR is written; no service of the system
# is started; every wait has a time limit.
#
#   harness.sh start DIR       make DIR, start smbd and the mount, print the mount folder
#   harness.sh stop-smbd DIR   stop the server (the mount stays; reads then fail)
#   harness.sh start-smbd DIR  start the server again
#   harness.sh stop DIR        unmount and end every process started here (DIR is kept)
#
# Processes are ended only by the PIDs recorded in DIR/run.
#
# Port 445 of 127.0.0.1 serves one share at a time, and several worktrees or test programs
# may want it at once: start waits for a machine-wide lock (LOCK below), which a small holder
# process keeps until stop, or until the process that called start (HARBROOK_SHARE_OWNER,
# by default the caller) has ended.
set -euo pipefail

usage() {
  echo "usage: $0 start|stop|stop-smbd|start-smbd DIR" >&2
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
lock_file=/tmp/harbrook-loopback-share.lock
lock_wait=900
host_link=PC1
# A stopped server fails a read within about 2 s instead of 80 s; the client forgets a failed
# connection after 0.5 s, so a reopen works as soon as the server is back.
mount_options=smb_timeout=3000,max_retry_count=1,neg_cache_timeout=500,local_charset=UTF-8

set_paths() {
  mkdir -p "$dir"
  dir=$(cd "$dir" && pwd)
  export_dir=$dir/export
  mount_dir=$dir/mount
  state_dir=$dir/state
  run_dir=$dir/run
  client_home=$dir/home
  server_conf=$dir/smb.conf
  smbd_pid_file=$run_dir/smbd.pid
  lock_pid_file=$run_dir/lock-holder.pid
  smbnetfs_pid_file=$run_dir/smbnetfs.pid
}

# --- waiting -------------------------------------------------------------------------------

# wait_until SECONDS COMMAND...
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib.sh"

port_answers() {
  timeout 1 bash -c "exec 3<>/dev/tcp/127.0.0.1/$port" 2>/dev/null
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

# --- configuration -------------------------------------------------------------------------

write_server_conf() {
  local user
  user=$(id -un)
  mkdir -p "$export_dir" "$state_dir"/{pid,lock,state,cache,private,ncalrpc,bind-dns,log}
  chmod 700 "$state_dir/private"
  cat >"$server_conf" <<EOF
[global]
  server role = standalone server
  interfaces = lo 127.0.0.1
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
EOF
}

write_client_conf() {
  mkdir -p "$client_home/.smb" "$mount_dir"
  cat >"$client_home/.smb/smb.conf" <<EOF
[global]
  name resolve order = host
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
link $host_link 127.0.0.1
EOF
  )
  chmod 600 "$client_home/.smb/smbnetfs.conf"
}

# --- the machine-wide lock ------------------------------------------------------------------

take_share_lock() {
  local owner=${HARBROOK_SHARE_OWNER:-$PPID}
  mkdir -p "$run_dir"
  exec 9>>"$lock_file"
  if ! flock -n 9; then
    echo "share harness: waiting for another user of 127.0.0.1:$port ($lock_file)" >&2
    flock -w "$lock_wait" 9 || fail "127.0.0.1:$port stayed in use for $lock_wait s"
  fi
  stop_abandoned_share
  printf '%s\n' "$dir" >"$lock_file"
  # The holder inherits the locked descriptor; the lock goes when it ends.
  tail --pid="$owner" -f /dev/null </dev/null >/dev/null 2>&1 &
  echo $! >"$lock_pid_file"
  exec 9>&-
}

# The lock file names the folder of the share that held the lock last. A program killed
# before its stop (a time-out, say) leaves that share running, which would keep the port:
# it is stopped here by the PIDs recorded in its own folder.
stop_abandoned_share() {
  local previous
  previous=$(head -n 1 "$lock_file" 2>/dev/null || true)
  [ -n "$previous" ] && [ "$previous" != "$dir" ] && [ -d "$previous/run" ] || return 0
  if alive "$(pid_from "$previous/run/smbd.pid")" ||
    alive "$(pid_from "$previous/run/smbnetfs.pid")"; then
    echo "share harness: stopping the abandoned share of $previous" >&2
    HARBROOK_SHARE_OWNER=$$ "$0" stop "$previous" || true
  fi
}

release_share_lock() {
  end_pid "$(pid_from "$lock_pid_file")"
  rm -f "$lock_pid_file"
}

# --- commands ------------------------------------------------------------------------------

start_smbd() {
  local pid
  pid=$(pid_from "$smbd_pid_file")
  alive "$pid" && fail "smbd of $dir already runs (PID $pid)"
  port_answers && fail "127.0.0.1:$port is taken by a server this harness did not start"
  mkdir -p "$run_dir"
  smbd --foreground -s "$server_conf" </dev/null >>"$state_dir/log/smbd.out" 2>&1 &
  echo $! >"$smbd_pid_file"
  if ! wait_until 15 port_answers; then
    tail -n 20 "$state_dir/log/smbd.out" "$state_dir/log/log.smbd" >&2 2>/dev/null || true
    fail "smbd does not answer on 127.0.0.1:$port"
  fi
}

stop_smbd() {
  local pid helper
  pid=$(pid_from "$smbd_pid_file")
  helper=$(dcerpcd_pid)
  # smbd (run without --no-process-group) ends its connection processes on SIGTERM.
  [ -n "$pid" ] && end_tree "$pid"
  [ -n "$helper" ] && end_tree "$helper"
  rm -f "$smbd_pid_file"
  [ -n "$pid" ] || return 0
  wait_until 5 port_closed || fail "127.0.0.1:$port still answers after smbd ended"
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
  [ -e /dev/fuse ] || fail "/dev/fuse is missing"
  alive "$(pid_from "$smbd_pid_file")" && fail "the share of $dir runs already"
  is_mounted && fail "$mount_dir is mounted already"
  write_server_conf
  write_client_conf
  rm -f "$state_dir"/log/*.out "$state_dir"/log/log.*
  take_share_lock
  # A start that fails half way leaves nothing running.
  if ! (start_smbd) || ! (start_mount); then
    (stop_mount) || true
    (stop_smbd) || true
    release_share_lock
    exit 1
  fi
  echo "$mount_dir"
  ;;
stop-smbd) stop_smbd ;;
start-smbd) start_smbd ;;
stop)
  status=0
  (stop_mount) || status=1
  (stop_smbd) || status=1
  release_share_lock
  exit $status
  ;;
*) usage ;;
esac
