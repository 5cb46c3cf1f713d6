#!/usr/bin/env bash
# Installs what is missing, builds and runs every test: the format gate, the whole program,
# the window under a real X server, then the engine (core, platform, transfer) under
# AddressSanitizer + UndefinedBehaviorSanitizer, the threaded tests under ThreadSanitizer, and
# last the Debian package.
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

# The gate: every C++ source as .clang-format wants it, and the main build fails on any
# compiler warning (HARBROOK_WERROR). CMakePresets.json holds these three builds for IDEs.
echo "== format"
"$root/scripts/check-format.sh" || status=1

"$root/scripts/build.sh" "$root/build" -DHARBROOK_WERROR=ON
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

# The Debian package: built, checked (lintian, manuals, AppStream), installed with apt-get,
# its programs run, then purged; skipped with a message without root or sudo.
echo "== Debian package"
"$root/tests/package/package_test.sh" || status=1

exit $status
