#!/usr/bin/env bash
# Whole harbrook-cli run processes beside the tools a user would pick, alternated in one run:
#   bench/cli_bench.sh [BUILD_DIR] [ROUNDS] [--share]
# Local cases (warm cache): one 1 GiB file against cp, dd bs=4096 and rsync --whole-file;
# 10,000 files of 4 KiB in 100 folders against cp -r and rsync --whole-file. With --share,
# also through the smbnetfs mount of the loopback share (tests/share/harness.sh; needs root,
# Samba and smbnetfs): one 500 MiB file and 2,000 small files against cp, each reader on
# files written fresh for it in every round, so that no one reads another's cache.
#
# A run of a job also has a fixed cost: the scheduler's designed 300 ms pause after a job,
# shown apart with the time of a 1-byte job. Ratios are peer time / Harbrook time with the
# 300 ms taken off (> 1: Harbrook is faster), the median of the per-round ratios; every time
# comes with the CPU seconds (user + system) of the process, per GiB moved.
# Needs rsync (apt-get install rsync).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
rounds=${2:-5}
share=${3:-}
cli=$build/cli/harbrook-cli
[ -x "$cli" ] || { echo "no $cli: build first" >&2; exit 1; }
command -v rsync >/dev/null || { echo "rsync is needed" >&2; exit 1; }

work=$(mktemp -d /tmp/harbrook-cli-bench-XXXXXX)
harness=$root/tests/share/harness.sh
mount=
cleanup() {
  [ -z "$mount" ] || "$harness" stop "$work/share" >/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/home/runtime" && chmod 700 "$work/home/runtime"
cli_env=(env HOME="$work/home" XDG_CONFIG_HOME="$work/home/config" XDG_DATA_HOME="$work/home/data"
  XDG_CACHE_HOME="$work/home/cache" XDG_STATE_HOME="$work/home/state"
  XDG_RUNTIME_DIR="$work/home/runtime" HARBROOK_POWEROFF_COMMAND=true)
kFixedPause=0.300

# timed COMMAND...: prints "real cpu" in seconds (cpu = user + system of the command).
timed() {
  local TIMEFORMAT='%R %U %S' out
  out=$({ time "$@" >/dev/null 2>&1; } 2>&1) || { echo "failed: $*" >&2; exit 1; }
  awk '{ printf "%.3f %.3f\n", $1, $2 + $3 }' <<<"$out"
}

# engine SOURCE TARGET_FOLDER: one job (the source item), run by a whole harbrook-cli process.
engine() {
  local queue=$work/queue.tlx
  rm -f "$queue"
  "${cli_env[@]}" "$cli" add "$queue" --save "$2" --overwrite --abandon-on-error "$1" >/dev/null
  sync
  timed "${cli_env[@]}" "$cli" run "$queue"
}

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

declare -A times cpus ratios
# note CASE TOOL "real cpu" [ENGINE_REAL]: keeps the figures of one run.
note() {
  local real=${3% *} cpu=${3#* }
  times[$1/$2]+="$real "
  cpus[$1/$2]+="$cpu "
}

fresh() { rm -rf "$1" && mkdir -p "$1" && sync; }

make_tree() { # folder files-per-folder folders
  mkdir -p "$1"
  local d f
  for d in $(seq "$3"); do
    mkdir -p "$1/d$d"
    for f in $(seq "$2"); do head -c 4096 /dev/urandom >"$1/d$d/f$f"; done
  done
}

same_tree() { diff -r "$1" "$2" >/dev/null || { echo "copies differ: $1 $2" >&2; exit 1; }; }

# --- local cases ------------------------------------------------------------------------
src=$work/src
mkdir -p "$src"
head -c 1 /dev/urandom >"$src/one-byte"
head -c $((1 << 30)) /dev/urandom >"$src/big.bin"
make_tree "$src/tree" 100 100
cat "$src/big.bin" >/dev/null
out=$work/out

run_local_round() { # round
  local order=(engine cp dd rsync) tool
  [ $(($1 % 2)) -eq 0 ] && order=(rsync dd cp engine)
  for tool in "${order[@]}"; do
    fresh "$out"
    case $tool in
      engine) note big engine "$(engine "$src/big.bin" "$out")" ;;
      cp) note big cp "$(timed cp "$src/big.bin" "$out/big.bin")" ;;
      dd) note big dd "$(timed dd if="$src/big.bin" of="$out/big.bin" bs=4096 status=none)" ;;
      rsync) note big rsync "$(timed rsync --whole-file "$src/big.bin" "$out/big.bin")" ;;
    esac
    cmp -s "$src/big.bin" "$out/big.bin" || { echo "$tool: 1 GiB copy differs" >&2; exit 1; }
  done
  for tool in "${order[@]}"; do
    fresh "$out"
    case $tool in
      engine) note tree engine "$(engine "$src/tree" "$out")" ;;
      cp) note tree cp "$(timed cp -r "$src/tree" "$out/tree")" ;;
      rsync) note tree rsync "$(timed rsync -r --whole-file "$src/tree" "$out/")" ;;
      dd) continue ;;
    esac
    same_tree "$src/tree" "$out/tree"
  done
  fresh "$out"
  note one-byte engine "$(engine "$src/one-byte" "$out")"
  fresh "$out"
  note one-byte cp "$(timed cp "$src/one-byte" "$out/one-byte")"
}

# --- cases through the mount ------------------------------------------------------------
run_share_round() { # round
  local export_dir=$work/share/export on_mount=$mount/PC1/share tool
  local order=(engine cp)
  [ $(($1 % 2)) -eq 0 ] && order=(cp engine)
  for tool in "${order[@]}"; do
    head -c $((500 << 20)) /dev/urandom >"$export_dir/$tool.bin"
    rm -rf "$export_dir/$tool-tree" && make_tree "$export_dir/$tool-tree" 100 20
  done
  for tool in "${order[@]}"; do
    fresh "$out"
    case $tool in
      engine) note share-big engine "$(engine "\\\\PC1\\share\\$tool.bin" "$out")" ;;
      cp) note share-big cp "$(timed cp "$on_mount/$tool.bin" "$out/$tool.bin")" ;;
    esac
    cmp -s "$export_dir/$tool.bin" "$out/$tool.bin" || { echo "$tool: share copy differs" >&2; exit 1; }
    fresh "$out"
    case $tool in
      engine) note share-tree engine "$(engine "\\\\PC1\\share\\$tool-tree" "$out")" ;;
      cp) note share-tree cp "$(timed cp -r "$on_mount/$tool-tree" "$out/$tool-tree")" ;;
    esac
    same_tree "$export_dir/$tool-tree" "$out/$tool-tree"
  done
  rm -rf "$export_dir"/*.bin "$export_dir"/*-tree
}

if [ "$share" = "--share" ]; then
  mount=$("$harness" start "$work/share")
  cli_env+=(HARBROOK_SHARE_ROOT="$mount")
fi
for round in $(seq "$rounds"); do
  run_local_round "$round"
  [ -z "$mount" ] || run_share_round "$round"
  echo "round $round done" >&2
done

# --- figures ----------------------------------------------------------------------------
gib_of() {
  case $1 in
    big) echo 1 ;;
    tree) awk 'BEGIN { print 10000 * 4096 / 1073741824 }' ;;
    share-big) awk 'BEGIN { print 500 / 1024 }' ;;
    share-tree) awk 'BEGIN { print 2000 * 4096 / 1073741824 }' ;;
    *) echo 0 ;;
  esac
}

# Median of the per-round ratios peer / (engine - fixed pause).
ratio_median() { # case peer
  paste <(tr ' ' '\n' <<<"${times[$1/$2]}") <(tr ' ' '\n' <<<"${times[$1/engine]}") |
    awk -v p="$kFixedPause" 'NF == 2 { print $1 / ($2 - p) }' | median
}

show() { # case tool
  local real cpu gib per_gib
  real=$(tr ' ' '\n' <<<"${times[$1/$2]}" | grep . | median)
  cpu=$(tr ' ' '\n' <<<"${cpus[$1/$2]}" | grep . | median)
  gib=$(gib_of "$1")
  per_gib=$(awk -v c="$cpu" -v g="$gib" 'BEGIN { if (g > 0) printf "%.2f", c / g; else print "-" }')
  printf '  %-22s %7.3f s  %6.3f s CPU  %6s s CPU/GiB' "$2" "$real" "$cpu" "$per_gib"
  if [ "$2" = engine ]; then
    printf '  (%.3f s without the %s s pause)\n' "$(awk -v r="$real" -v p="$kFixedPause" 'BEGIN { print r - p }')" "$kFixedPause"
  else
    printf '  %s x\n' "$(ratio_median "$1" "$2" | awk '{ printf "%.2f", $1 }')"
  fi
}

echo "medians of $rounds alternated rounds; N x = peer time / (harbrook-cli run - 0.3 s)"
echo "1 GiB local file, warm cache (goal >= 0.9 x cp):"
for tool in engine cp dd rsync; do show big "$tool"; done
echo "10,000 x 4 KiB in 100 folders (goals >= 0.8 x cp -r, >= 1.2 x rsync):"
for tool in engine cp rsync; do show tree "$tool"; done
echo "1-byte job (the fixed cost of a run):"
for tool in engine cp; do show one-byte "$tool"; done
if [ -n "$mount" ]; then
  echo "500 MiB through the smbnetfs mount (goal >= 1 x cp):"
  for tool in engine cp; do show share-big "$tool"; done
  echo "2,000 small files through the mount (goal >= 1 x cp):"
  for tool in engine cp; do show share-tree "$tool"; done
fi
