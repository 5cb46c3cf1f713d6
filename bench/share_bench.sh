#!/usr/bin/env bash
# Throughput over the loopback share, three readers of the same share in one run:
#   bench/share_bench.sh [BUILD_DIR] [ROUNDS]
#   - harbrook-cli run through its built-in client (HARBROOK_SHARE_ACCESS=direct),
#   - cp through the smbnetfs mount of tests/share/harness.sh,
#   - Samba's own smbclient (-c get, and mget for a folder).
# Two loads: one 400 MiB file, and 2,000 small files of 4 to 64 KiB in one folder tree.
# Every reader gets fresh files of its own in each round (so none reads what another left
# in a client cache), and the order of the readers turns with each round. Prints each
# round, then for each load and reader the median time, MB/s and CPU seconds (user + system),
# and the median of the per-round ratios peer time / built-in client time, once for the
# whole run and once without the designed 300 ms pause after a job. A harbrook-cli run has
# a fixed cost besides the copy (start-up, the queue file, that pause); it is measured on a
# 1-byte file and shown apart.
# Needs root (port 445 on an address of 127.0.0.0/8), Samba, smbnetfs and smbclient
# (scripts/install-share-deps.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
rounds=${2:-3}
cli=$build/cli/harbrook-cli
harness=$root/tests/share/harness.sh
large_mib=400
small_count=2000
[ -x "$cli" ] || { echo "no $cli: build first" >&2; exit 1; }
command -v smbclient >/dev/null || { echo "smbclient is not installed" >&2; exit 1; }

work=$(mktemp -d /tmp/harbrook-share-bench-XXXXXX)
cleanup() {
  "$harness" stop "$work/share" >/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
mount=$("$harness" start "$work/share")
address=$(cat "$work/share/run/address")
export_dir=$work/share/export

# harbrook-cli and smbclient get a home of their own: the bench never touches the user's
# settings, and names resolve nowhere beyond loopback.
mkdir -p "$work/home/.smb"
printf '[global]\n  name resolve order = lmhosts\n  disable netbios = yes\n' \
  >"$work/home/.smb/smb.conf"
cli_env=(env HOME="$work/home" XDG_CONFIG_HOME="$work/home/config" XDG_DATA_HOME="$work/home/data"
  XDG_CACHE_HOME="$work/home/cache" XDG_STATE_HOME="$work/home/state" HARBROOK_SHARE_ACCESS=direct)
smbclient_cmd=(smbclient "//$address/share" -N -s "$work/home/.smb/smb.conf")

kFixedPause=0.300

# timed COMMAND...: prints "real cpu" in seconds (cpu = user + system of the command and its
# threads). The dirty pages of the files just made are written out first, so that no reader
# pays for another's writes.
timed() {
  local TIMEFORMAT='%R %U %S' out
  sync
  out=$({ time "$@" >"$work/last-run.log" 2>&1; } 2>&1) ||
    { echo "failed: $*" >&2; tail "$work/last-run.log" >&2; return 1; }
  awk '{ printf "%.3f %.3f\n", $1, $2 + $3 }' <<<"$out"
}

fresh_dir() { rm -rf "$1" && mkdir -p "$1"; }

time_cli() { # name -> "real cpu"
  local queue=$work/queue.tlx
  fresh_dir "$work/out/cli"
  rm -f "$queue"
  "${cli_env[@]}" "$cli" add "$queue" --save "$work/out/cli" --overwrite --abandon-on-error \
    "\\\\$address\\share\\$1" >/dev/null
  timed "${cli_env[@]}" "$cli" run "$queue" || exit 1
}

time_cp() { # name -> "real cpu"
  fresh_dir "$work/out/cp"
  timed cp -r "$mount/PC1/share/$1" "$work/out/cp/" || exit 1
}

mget() { # folder name: into the current folder
  mkdir "$1" && cd "$1" && "${smbclient_cmd[@]}" -D "$1" -c "prompt off; recurse on; mget *"
}

time_smbclient() { # name -> "real cpu"
  fresh_dir "$work/out/smbclient"
  if [ -d "$export_dir/$1" ]; then
    (cd "$work/out/smbclient" && timed mget "$1") || exit 1
  else
    timed "${smbclient_cmd[@]}" -c "get \"$1\" \"$work/out/smbclient/$1\"" || exit 1
  fi
}

same_as_export() { # reader name
  diff -rq "$export_dir/$2" "$work/out/$1/$2" >/dev/null ||
    { echo "the copy of $2 by $1 differs" >&2; exit 1; }
}

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
mb_per_s() { awk -v b="$1" -v s="$2" 'BEGIN { printf "%.1f", b / 1e6 / s }'; }

# The small files once; each reader's copy is made from them on the server side.
make_small_set() {
  local i size
  mkdir -p "$work/small-master"
  for i in $(seq "$small_count"); do
    size=$(((RANDOM % 61 + 4) * 1024 + RANDOM % 1024))
    mkdir -p "$work/small-master/group $((i % 20))"
    head -c "$size" /dev/urandom >"$work/small-master/group $((i % 20))/file $i.bin"
  done
}

printf x >"$export_dir/one-byte"
fixed_real=() fixed_cpu=()
for round in 1 2 3; do
  figures=$(time_cli one-byte)
  fixed_real+=("${figures% *}") fixed_cpu+=("${figures#* }")
done

make_small_set
small_bytes=$(du -sb "$work/small-master" | cut -f1)
large_bytes=$((large_mib * 1024 * 1024))
readers=(cli cp smbclient)
declare -A times cpus

# note LOAD READER "real cpu"
note() {
  times[$1/$2]+="${3% *} "
  cpus[$1/$2]+="${3#* } "
}

for round in $(seq "$rounds"); do
  for reader in "${readers[@]}"; do
    head -c "$large_bytes" /dev/urandom >"$export_dir/large-$reader.bin"
    rm -rf "$export_dir/small-$reader"
    cp -r "$work/small-master" "$export_dir/small-$reader"
  done
  # Turn the order: each reader goes first once every three rounds.
  shift_by=$((round % 3))
  order=("${readers[@]:shift_by}" "${readers[@]:0:shift_by}")
  line="round $round:"
  for reader in "${order[@]}"; do
    large=$("time_$reader" "large-$reader.bin")
    same_as_export "$reader" "large-$reader.bin"
    note large "$reader" "$large"
    small=$("time_$reader" "small-$reader")
    same_as_export "$reader" "small-$reader"
    note small "$reader" "$small"
    line+=" $reader $(mb_per_s "$large_bytes" "${large% *}") MB/s, ${small% *} s;"
  done
  echo "$line"
  rm -rf "$export_dir"/large-* "$export_dir"/small-*
done

med() { tr ' ' '\n' <<<"$1" | grep . | median; }

# Median of the per-round ratios peer time / built-in client time, the client's time taken
# as it is (whole) or less the designed pause (copy).
ratio() { # load peer whole|copy
  local pause=0
  [ "$3" = copy ] && pause=$kFixedPause
  paste <(tr ' ' '\n' <<<"${times[$1/$2]}") <(tr ' ' '\n' <<<"${times[$1/cli]}") |
    awk -v p="$pause" 'NF == 2 { print $1 / ($2 - p) }' | median | awk '{ printf "%.2f", $1 }'
}

show() { # load reader bytes
  local real cpu
  real=$(med "${times[$1/$2]}")
  cpu=$(med "${cpus[$1/$2]}")
  printf '    %-10s %6.3f s %8s MB/s %6.3f s CPU' "$2" "$real" "$(mb_per_s "$3" "$real")" "$cpu"
  if [ "$2" = cli ]; then
    local copy
    copy=$(awk -v r="$real" -v p="$kFixedPause" 'BEGIN { print r - p }')
    printf '   without the %s s pause: %.3f s, %s MB/s\n' "$kFixedPause" "$copy" \
      "$(mb_per_s "$3" "$copy")"
  else
    printf '   built-in client: %sx as fast (whole run), %sx (without the pause)\n' \
      "$(ratio "$1" "$2" whole)" "$(ratio "$1" "$2" copy)"
  fi
}

echo "medians of $rounds rounds; cli is harbrook-cli run through its built-in client; N x is"
echo "the peer's time / the client's time (per round, then the median)"
echo "  the fixed cost of a run (1-byte file): $(med "${fixed_real[*]}") s, $(med "${fixed_cpu[*]}")" \
  "s CPU, of it the designed ${kFixedPause} s pause after a job"
echo "  ${large_mib} MiB file (goals: >= 3 x cp, >= 0.9 x smbclient):"
for reader in "${readers[@]}"; do show large "$reader" "$large_bytes"; done
echo "  $small_count files of 4-64 KiB, $((small_bytes / 1000000)) MB (goal: >= 1 x smbclient):"
for reader in "${readers[@]}"; do show small "$reader" "$small_bytes"; done
