#!/usr/bin/env bash
# Installs what building, running and testing Harbrook needs on Debian 12, when missing.
# Works as root or through sudo. Extra package names may be given as arguments.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-svg-dev libgl-dev
  libgtest-dev libgmock-dev
  libsmbclient-dev qtkeychain-qt6-dev
  fonts-noto-cjk qt6-translations-l10n
)
# The format gate of scripts/test.sh checks with the clang-format of Debian 12.
packages+=(clang-format-14)
packages+=("$@")

mapfile -t missing < <(missing_packages "${packages[@]}")
[ ${#missing[@]} -eq 0 ] && exit 0
apt_install "${missing[@]}"
