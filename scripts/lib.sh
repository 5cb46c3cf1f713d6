# shellcheck shell=bash
# Helpers shared by the project's shell scripts (scripts/, tests/share, tests/e2e); sourced,
# not run.

# Runs "$@" every 0.1 s, its output discarded, until it succeeds; fails once $1 whole seconds
# have passed. The limit is measured on the clock, so a slow command does not stretch it.
wait_until() {
  local seconds=$1
  shift
  local deadline=$((${EPOCHREALTIME//[!0-9]/} + seconds * 1000000))
  until "$@" >/dev/null 2>&1; do
    ((${EPOCHREALTIME//[!0-9]/} < deadline)) || return 1
    sleep 0.1
  done
}

# Prints those of the Debian packages "$@" that are not installed, one a line.
missing_packages() {
  local package
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
      echo "$package"
  done
}

# Runs "$@" as root: directly when this is root, otherwise through sudo.
as_root() {
  if [ "$(id -u)" -eq 0 ]; then
    "$@"
  else
    sudo "$@"
  fi
}

# Installs the Debian packages "$@" without questions and without recommended extras.
apt_install() {
  as_root env DEBIAN_FRONTEND=noninteractive apt-get update -q
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "$@"
}
