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

packages=(samba smbnetfs fuse3 procps iproute2 gnome-keyring dbus-daemon dbus-bin smbclient)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)

policy=/usr/sbin/policy-rc.d
saved_policy=
if [ -e "$policy" ]; then
  saved_policy=$("${sudo_cmd[@]}" mktemp /usr/sbin/policy-rc.d.harbrook.XXXXXX)
  "${sudo_cmd[@]}" cp -p "$policy" "$saved_policy"
fi
restore_policy() {
  if [ -n "$saved_policy" ]; then
    "${sudo_cmd[@]}" mv -f "$saved_policy" "$policy"
  else
    "${sudo_cmd[@]}" rm -f "$policy"
  fi
}
trap restore_policy EXIT
printf '#!/bin/sh\n# No service may start while the share test packages are installed.\nexit 101\n' |
  "${sudo_cmd[@]}" tee "$policy" >/dev/null
"${sudo_cmd[@]}" chmod 755 "$policy"

export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
