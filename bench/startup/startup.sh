#!/usr/bin/env bash
# Whole-process start-up of kelvara against a minimal GTK 3 window program (the floor):
# milliseconds from exec to the first frame, and resident memory after 2 s idle, with the
# ratios against the targets (first frame at most 1.3 times the floor's, memory 1.3 times).
# The memory floor is the same window made through gtkmm, the wrappers kelvara is written with
# (their libraries are mapped by any gtkmm program); the plain C window's memory is shown too.
# kelvara starts on an empty store and on a heavy user's store (kelvara_bench_store writes both;
# the heavy one holds 1,000 todos with 3 sub-todos each and a year of sessions).
# kelvara's notification set-up talks to a fake notification server on the same bus.
# Each figure is the median of KELVARA_BENCH_RUNS runs (default 7; the programs take turns)
# on a private X server and session bus. Usage: bench/startup/startup.sh [build-dir]
set -euo pipefail
build_dir=${1:-build/release}

if [ -z "${KELVARA_BENCH_INNER:-}" ]; then
  export KELVARA_BENCH_INNER=1
  exec dbus-run-session -- xvfb-run -a -s "-screen 0 1920x1080x24" "$0" "$build_dir" 2> >(grep -v 'fd limit' >&2)
fi

probe=$build_dir/bench_tools/kelvara_startup_probe
floor=$build_dir/bench_tools/kelvara_minimal_gtk_window
floor_mm=$build_dir/bench_tools/kelvara_minimal_gtkmm_window
kelvara=$build_dir/bundle/kelvara
server=$build_dir/bench_tools/kelvara_fake_notification_server
stores=$build_dir/bench_tools/kelvara_bench_store
for f in "$probe" "$floor" "$floor_mm" "$kelvara" "$server" "$stores"; do
  [ -x "$f" ] || { echo "startup.sh: $f is not built (make bench builds it)" >&2; exit 1; }
done
runs=${KELVARA_BENCH_RUNS:-7}
# The memory is read after this idle time; a smoke run (KELVARA_BENCH_SMOKE=1), whose figures
# mean nothing, reads it at the first frame.
idle_seconds=2
[ "${KELVARA_BENCH_SMOKE:-}" = 1 ] && idle_seconds=0

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export HOME=$scratch XDG_CONFIG_HOME=$scratch/config XDG_CACHE_HOME=$scratch/cache
export NO_AT_BRIDGE=1 GSETTINGS_BACKEND=memory GDK_BACKEND=x11
. "$(dirname "$0")/fake_notification_server.sh"
start_fake_notification_server "$build_dir/bench_tools"

# Prints "<median first-frame ms> <median rss kB>" of the probe lines in file $1.
median_of() {
  awk -F'[= ]' '
    { ms[NR] = $2; kb[NR] = $4 }
    function median(a, n,   i, j, t) {
      for (i = 2; i <= n; i++) for (j = i; j > 1 && a[j-1] > a[j]; j--) { t = a[j]; a[j] = a[j-1]; a[j-1] = t }
      return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
    }
    END { if (NR == 0) exit 1; printf "%.1f %d\n", median(ms, NR), median(kb, NR) }' "$1"
}

# Each kelvara start has a data folder of its own holding a copy of its store, so that what
# one run writes does not reach the next.
store_folder=com.kelvara
for kind in empty heavy; do
  mkdir -m 700 -p "$scratch/$kind/$store_folder"
  "$stores" "$kind" "$scratch/$kind/$store_folder/kelvara_db.sqlite"
done
run_kelvara_on() {
  local kind=$1 data=$scratch/run
  rm -rf "$data"
  mkdir -m 700 -p "$data/$store_folder"
  cp "$scratch/$kind/$store_folder/kelvara_db.sqlite" "$data/$store_folder/"
  XDG_DATA_HOME=$data "$probe" "$idle_seconds" "$kelvara" >>"$scratch/$kind.runs" || true
}

# The programs take turns, so that a machine busy with other work slows them alike.
export XDG_DATA_HOME=$scratch/floor-data
for i in $(seq "$runs"); do
  "$probe" "$idle_seconds" "$floor" >>"$scratch/floor.runs" || true
  "$probe" "$idle_seconds" "$floor_mm" >>"$scratch/floor_mm.runs" || true
  run_kelvara_on empty
  run_kelvara_on heavy
done
floor_result=$(median_of "$scratch/floor.runs") || { echo "startup.sh: the floor program showed no window" >&2; exit 1; }
floor_mm_result=$(median_of "$scratch/floor_mm.runs") || {
  echo "startup.sh: the gtkmm floor program showed no window" >&2
  exit 1
}
empty_result=$(median_of "$scratch/empty.runs") || { echo "startup.sh: kelvara showed no window" >&2; exit 1; }
heavy_result=$(median_of "$scratch/heavy.runs") || {
  echo "startup.sh: kelvara showed no window on the heavy store" >&2
  exit 1
}
read -r floor_ms floor_kb <<<"$floor_result"
read -r floor_mm_ms floor_mm_kb <<<"$floor_mm_result"
read -r empty_ms empty_kb <<<"$empty_result"
read -r heavy_ms heavy_kb <<<"$heavy_result"

awk -v fm="$floor_ms" -v fk="$floor_kb" -v mm="$floor_mm_ms" -v fmk="$floor_mm_kb" -v em="$empty_ms" -v ek="$empty_kb" \
  -v hm="$heavy_ms" -v hk="$heavy_kb" -v n="$runs" -v idle="$idle_seconds" 'BEGIN {
  printf "%-34s %18s %26s\n", "program", "first frame (ms)", "RSS after " idle " s idle (MiB)"
  printf "%-34s %18.1f %26.1f\n", "minimal GTK 3 window (C)", fm, fk / 1024
  printf "%-34s %18.1f %26.1f\n", "minimal GTK 3 window (gtkmm)", mm, fmk / 1024
  printf "%-34s %18.1f %26.1f\n", "kelvara, empty store", em, ek / 1024
  printf "%-34s %18.1f %26.1f\n", "kelvara, heavy store", hm, hk / 1024
  printf "%-34s %18s %26s\n", "ratios against", "the C window", "the gtkmm window"
  printf "%-34s %18.2f %26.2f\n", "ratio kelvara / floor, empty store", em / fm, ek / fmk
  printf "%-34s %18s %26s\n", "", em / fm <= 1.3 ? "met" : "missed", ek / fmk <= 1.3 ? "met" : "missed"
  printf "%-34s %18.2f %26.2f\n", "ratio kelvara / floor, heavy store", hm / fm, hk / fmk
  printf "%-34s %18s %26s\n", "", "", hk / fmk <= 1.3 ? "met" : "missed"
  printf "%-34s %18s %26s\n", "target", "<= 1.30 (empty)", "<= 1.30"
  printf "%-34s %18s %26.2f\n", "memory / the C window, empty store", "", ek / fk
  printf "%-34s %18s %26.2f\n", "memory / the C window, heavy store", "", hk / fk
  printf "(medians of %d runs each)\n", n
}'
