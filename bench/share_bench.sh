#!/usr/bin/env bash
# Throughput over the loopback share, three readers of the same share in one run:
#   bench/share_bench.sh [BUILD_DIR] [ROUNDS]
#   - harbrook-cli run through its built-in client (HARBROOK_SHARE_ACCESS=direct),
#   - cp through the smbnetfs mount of tests/share/harness.sh,
#   - Samba's own smbclient (-c get, and mget for a folder).
# Two loads: one 400 MiB file, and 2,000 small files of 4 to 64 KiB in one folder tree.
# Every reader gets fresh files of its own in each round (so none reads what another left
# in a client cache), and the order of the readers turns with each round. Prints each
# round, then the medians and the ratios to the built-in client. A harbrook-cli run also
# has a fixed cost besides the copy (start-up, the queue file, the scheduler's 300 ms pause
# after a job); it is measured on a 1-byte file and shown apart.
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

now_ns() { date +%s%N; }

fresh_dir() { rm -rf "$1" && mkdir -p "$1"; }

time_cli() { # name -> nanoseconds
  local start queue=$work/queue.tlx
  fresh_dir "$work/out/cli"
  rm -f "$queue"
  "${cli_env[@]}" "$cli" add "$queue" --save "$work/out/cli" --overwrite --abandon-on-error \
    "\\\\$address\\share\\$1" >/dev/null
  start=$(now_ns)
  "${cli_env[@]}" "$cli" run "$queue" >"$work/run.log" || { tail "$work/run.log" >&2; ls -la "$export_dir" >&2; exit 1; }
  echo $(($(now_ns) - start))
}

time_cp() { # name -> nanoseconds
  local start
  fresh_dir "$work/out/cp"
  start=$(now_ns)
  cp -r "$mount/PC1/share/$1" "$work/out/cp/"
  echo $(($(now_ns) - start))
}

time_smbclient() { # name -> nanoseconds
  local start
  fresh_dir "$work/out/smbclient"
  start=$(now_ns)
  if [ -d "$export_dir/$1" ]; then
    (cd "$work/out/smbclient" && mkdir "$1" &&
      "${smbclient_cmd[@]}" -D "$1" -c "prompt off; recurse on; lcd $1; mget *" >/dev/null 2>&1)
  else
    "${smbclient_cmd[@]}" -c "get \"$1\" \"$work/out/smbclient/$1\"" >/dev/null 2>&1
  fi
  echo $(($(now_ns) - start))
}

same_as_export() { # reader name
  diff -rq "$export_dir/$2" "$work/out/$1/$2" >/dev/null ||
    { echo "the copy of $2 by $1 differs" >&2; exit 1; }
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
mb_per_s() { awk -v b="$1" -v ns="$2" 'BEGIN { printf "%.1f", b / 1e6 / (ns / 1e9) }'; }
seconds() { awk -v ns="$1" 'BEGIN { printf "%.2f", ns / 1e9 }'; }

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
fixed_runs=()
for round in 1 2 3; do fixed_runs+=("$(time_cli one-byte)"); done
fixed_ns=$(printf '%s\n' "${fixed_runs[@]}" | median)

make_small_set
small_bytes=$(du -sb "$work/small-master" | cut -f1)
large_bytes=$((large_mib * 1024 * 1024))
readers=(cli cp smbclient)
declare -A large_ns small_ns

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
    ns=$("time_$reader" "large-$reader.bin")
    same_as_export "$reader" "large-$reader.bin"
    large_ns[$reader]+="$ns "
    ns2=$("time_$reader" "small-$reader")
    same_as_export "$reader" "small-$reader"
    small_ns[$reader]+="$ns2 "
    line+=" $reader $(mb_per_s "$large_bytes" "$ns") MB/s, $(seconds "$ns2") s;"
  done
  echo "$line"
  rm -rf "$export_dir"/large-* "$export_dir"/small-*
done

med() { printf '%s\n' $1 | median; }
cli_large=$(med "${large_ns[cli]}")
cli_small=$(med "${small_ns[cli]}")
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
echo "share throughput, median of $rounds rounds (harbrook-cli runs include a fixed cost of" \
  "$((fixed_ns / 1000000)) ms):"
echo "  ${large_mib} MiB file:"
for reader in "${readers[@]}"; do
  ns=$(med "${large_ns[$reader]}")
  echo "    $reader: $(mb_per_s "$large_bytes" "$ns") MB/s; the built-in client is $(ratio "$ns" "$cli_large")x as fast"
done
echo "    the client's copy alone: $(mb_per_s "$large_bytes" $((cli_large - fixed_ns))) MB/s"
echo "  $small_count files of 4-64 KiB ($((small_bytes / 1000000)) MB):"
for reader in "${readers[@]}"; do
  ns=$(med "${small_ns[$reader]}")
  echo "    $reader: $(seconds "$ns") s; the built-in client is $(ratio "$ns" "$cli_small")x as fast"
done
echo "goals: built-in client >= 3x cp and >= 0.9x smbclient for the large file, >= 1x" \
  "smbclient for the small files"
