#!/usr/bin/env bash
# Installs what the share tests need on Debian 12, when missing: Samba (served on loopback by
# tests/share/harness.sh), the FUSE client smbnetfs that mounts it as ordinary files, fuse3
# for fusermount3, iproute2 for the loopback address of its own that each share takes,
# GNOME Keyring and D-Bus for the test of a password remembered in a real Secret Service,
# and Samba's smbclient, which the share benchmark runs beside the program.
# Works as root or through sudo; running it again changes nothing.
#
# The packages' own start scripts would launch a system smbd on every interface and nmbd,
# which broadcasts on the network. While installing, /usr/sbin/policy-rc.d forbids starting
# any service; an existing policy file is put back afterwards, one we added is removed.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

packages=(samba smbnetfs fuse3 procps iproute2 gnome-keyring dbus-daemon dbus-bin smbclient)

mapfile -t missing < <(missing_packages "${packages[@]}")
[ ${#missing[@]} -eq 0 ] && exit 0

policy=/usr/sbin/policy-rc.d
saved_policy=
if [ -e "$policy" ]; then
  saved_policy=$(as_root mktemp /usr/sbin/policy-rc.d.harbrook.XXXXXX)
  as_root cp -p "$policy" "$saved_policy"
fi
restore_policy() {
  if [ -n "$saved_policy" ]; then
    as_root mv -f "$saved_policy" "$policy"
  else
    as_root rm -f "$policy"
  fi
}
trap restore_policy EXIT
printf '#!/bin/sh\n# No service may start while the share test packages are installed.\nexit 101\n' |
  as_root tee "$policy" >/dev/null
as_root chmod 755 "$policy"

apt_install "${missing[@]}"
