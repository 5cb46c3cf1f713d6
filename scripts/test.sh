#!/usr/bin/env bash
# Installs what is missing, builds and runs every test: the whole program, the window under a
# real X server, then the engine (core, platform, transfer) under AddressSanitizer +
# UndefinedBehaviorSanitizer, then the threaded tests under ThreadSanitizer.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
"$root/scripts/install-deps.sh"
# Samba and smbnetfs for the share tests (ctest label share, run with all tests below).
"$root/scripts/install-share-deps.sh"

status=0
run_suite() { # name build-dir ctest-args...
  local name=$1 dir=$2
  shift 2
  echo "== $name"
  ctest --test-dir "$dir" --output-on-failure --parallel "$jobs" "$@" || status=1
}

"$root/scripts/build.sh" "$root/build"
run_suite "all tests" "$root/build"

# The X run: the real window under Xvfb, openbox and a tray, driven with xdotool; it installs
# what it drives and picks a free display of its own (tests/e2e/README.md).
echo "== X run"
HARBROOK_BUILD_DIR="$root/build" "$root/tests/e2e/run_all.sh" || status=1

"$root/scripts/build.sh" "$root/build-asan" -DHARBROOK_QT=OFF -DHARBROOK_BENCH=OFF \
  -DCMAKE_BUILD_TYPE=Debug "-DHARBROOK_SANITIZE=address;undefined"
run_suite "engine under ASan+UBSan" "$root/build-asan" -LE slow

BUILD_TARGETS="transfer_tests ui_tests" \
  "$root/scripts/build.sh" "$root/build-tsan" -DHARBROOK_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug \
  -DHARBROOK_SANITIZE=thread
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$root/tests/tsan.supp" \
  run_suite "threaded tests under TSan" "$root/build-tsan" -L threaded -LE slow

exit $status
