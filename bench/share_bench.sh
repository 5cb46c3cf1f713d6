#!/usr/bin/env bash
# Throughput of the engine over the loopback share beside cp over the same mount, in one run:
#   bench/share_bench.sh [BUILD_DIR] [ROUNDS]
# Serves a share on 127.0.0.1 (tests/share/harness.sh), writes a fresh 200 MiB file per
# reader and round (so neither reads what the other left in a cache), copies one with cp
# and the other with harbrook-cli run, and prints MB/s of each and the ratio of the medians.
# A run also has a fixed cost besides the copy (start-up, the queue file, the scheduler's
# 300 ms pause after a job); it is measured on a 1-byte file and shown apart, with the
# ratio of the copy alone.
# Needs root (port 445), Samba and smbnetfs (scripts/install-share-deps.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
rounds=${2:-3}
cli=$build/cli/harbrook-cli
harness=$root/tests/share/harness.sh
size_mib=200
[ -x "$cli" ] || { echo "no $cli: build first" >&2; exit 1; }

work=$(mktemp -d /tmp/harbrook-share-bench-XXXXXX)
cleanup() {
  "$harness" stop "$work/share" >/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
mount=$("$harness" start "$work/share")
export_dir=$work/share/export

# harbrook-cli gets a home of its own: the bench never touches the user's settings.
mkdir -p "$work/home"
cli_env=(env HOME="$work/home" XDG_CONFIG_HOME="$work/home/config" XDG_DATA_HOME="$work/home/data"
  XDG_CACHE_HOME="$work/home/cache" XDG_STATE_HOME="$work/home/state" HARBROOK_SHARE_ROOT="$mount")

now_ns() { date +%s%N; }
mb_per_s() { # bytes nanoseconds
  awk -v b="$1" -v ns="$2" 'BEGIN { printf "%.1f", b / 1e6 / (ns / 1e9) }'
}

time_cp() { # file -> nanoseconds
  local start
  mkdir -p "$work/cp"
  start=$(now_ns)
  cp "$mount/PC1/share/$1" "$work/cp/$1"
  echo $(($(now_ns) - start))
}

time_engine() { # file -> nanoseconds
  local start queue=$work/queue-$1.tlx
  mkdir -p "$work/engine"
  "${cli_env[@]}" "$cli" add "$queue" --save "$work/engine" --overwrite --abandon-on-error \
    "\\\\PC1\\share\\$1" >/dev/null
  start=$(now_ns)
  "${cli_env[@]}" "$cli" run "$queue" >"$work/run-$1.log"
  echo $(($(now_ns) - start))
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

bytes=$((size_mib * 1024 * 1024))
printf x >"$export_dir/one-byte"
fixed_runs=()
for round in 1 2 3; do
  fixed_runs+=("$(time_engine one-byte)")
  rm -f "$work"/engine/*
done
fixed_ns=$(printf '%s\n' "${fixed_runs[@]}" | median)

cp_rates=()
engine_rates=()
copy_rates=()
for round in $(seq "$rounds"); do
  head -c "$bytes" /dev/urandom >"$export_dir/cp-$round.bin"
  head -c "$bytes" /dev/urandom >"$export_dir/engine-$round.bin"
  # Alternate who goes first, so that neither always meets a warmer machine.
  if [ $((round % 2)) -eq 1 ]; then
    cp_ns=$(time_cp "cp-$round.bin")
    engine_ns=$(time_engine "engine-$round.bin")
  else
    engine_ns=$(time_engine "engine-$round.bin")
    cp_ns=$(time_cp "cp-$round.bin")
  fi
  cmp -s "$export_dir/cp-$round.bin" "$work/cp/cp-$round.bin" || { echo "cp copy differs" >&2; exit 1; }
  cmp -s "$export_dir/engine-$round.bin" "$work/engine/engine-$round.bin" ||
    { echo "engine copy differs" >&2; exit 1; }
  cp_rates+=("$(mb_per_s "$bytes" "$cp_ns")")
  engine_rates+=("$(mb_per_s "$bytes" "$engine_ns")")
  copy_rates+=("$(mb_per_s "$bytes" $((engine_ns - fixed_ns)))")
  echo "round $round: cp ${cp_rates[-1]} MB/s, engine run ${engine_rates[-1]} MB/s," \
    "engine copy ${copy_rates[-1]} MB/s"
  rm -f "$export_dir"/*-"$round".bin "$work"/cp/* "$work"/engine/*
done

cp_median=$(printf '%s\n' "${cp_rates[@]}" | median)
engine_median=$(printf '%s\n' "${engine_rates[@]}" | median)
copy_median=$(printf '%s\n' "${copy_rates[@]}" | median)
ratio() { awk -v e="$1" -v c="$cp_median" 'BEGIN { printf "%.2f", e / c }'; }
echo "share throughput, ${size_mib} MiB file, median of $rounds rounds:"
echo "  cp over the mount          $cp_median MB/s"
echo "  harbrook-cli run           $engine_median MB/s  $(ratio "$engine_median")x cp"
echo "  the copy alone             $copy_median MB/s  $(ratio "$copy_median")x cp (goal >= 0.9x)"
echo "  fixed cost of a run        $((fixed_ns / 1000000)) ms"
