#!/usr/bin/env bash
# Main-loop wakeups a minute of kelvara idle with its window hidden (closing hides it),
# beside the minimal GTK 3 window program of bench/startup with its window unmapped, and
# of both idle with the window on screen, in the same run on a private X server and session
# bus (with a fake notification server and the test suite's tray watcher with a tray host, so
# that closing hides the window rather than ending the program). The target: kelvara wakes no
# more often than the floor, hidden and shown. KELVARA_BENCH_SECONDS shortens the minute (each
# of the four).
# Usage: bench/idle/idle_wakeups.sh [build-dir]
set -euo pipefail
build_dir=${1:-build/release}

if [ -z "${KELVARA_BENCH_INNER:-}" ]; then
  export KELVARA_BENCH_INNER=1
  exec dbus-run-session -- xvfb-run -a -s "-screen 0 1920x1080x24" "$0" "$build_dir" 2> >(grep -v 'fd limit' >&2)
fi

tools=$build_dir/bench_tools
probe=$tools/kelvara_wakeup_probe
shim=$tools/kelvara_poll_counter_shim.so
floor=$tools/kelvara_minimal_gtk_window
kelvara=$build_dir/bundle/kelvara
for f in "$probe" "$shim" "$floor" "$kelvara" "$tools/kelvara_fake_notification_server"; do
  [ -e "$f" ] || { echo "idle_wakeups.sh: $f is not built (make bench builds it)" >&2; exit 1; }
done
seconds=${KELVARA_BENCH_SECONDS:-60}
shim=$(readlink -f "$shim")

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export HOME=$scratch XDG_DATA_HOME=$scratch/data XDG_CONFIG_HOME=$scratch/config XDG_CACHE_HOME=$scratch/cache
export NO_AT_BRIDGE=1 GSETTINGS_BACKEND=memory GDK_BACKEND=x11
. "$(dirname "$0")/../startup/fake_notification_server.sh"
start_fake_notification_server "$tools" --tray-watcher

wakeups() { "$probe" "$shim" "$1" "$seconds" "$2" | sed -n 's/^wakeups_per_minute=//p'; }
floor_rate=$(wakeups unmap "$floor")
[ -n "$floor_rate" ] || { echo "idle_wakeups.sh: the floor program was not measured" >&2; exit 1; }
app_rate=$(wakeups close "$kelvara")
[ -n "$app_rate" ] || { echo "idle_wakeups.sh: kelvara was not measured" >&2; exit 1; }
floor_shown=$(wakeups visible "$floor")
[ -n "$floor_shown" ] || { echo "idle_wakeups.sh: the floor program was not measured shown" >&2; exit 1; }
app_shown=$(wakeups visible "$kelvara")
[ -n "$app_shown" ] || { echo "idle_wakeups.sh: kelvara was not measured shown" >&2; exit 1; }

awk -v f="$floor_rate" -v a="$app_rate" -v fs="$floor_shown" -v as="$app_shown" -v s="$seconds" 'BEGIN {
  printf "%-22s %28s %28s\n", "program", "wakeups a minute (hidden)", "wakeups a minute (shown)"
  printf "%-22s %28.1f %28.1f\n", "minimal GTK 3 window", f, fs
  printf "%-22s %28.1f %28.1f\n", "kelvara", a, as
  printf "%-22s %28s %28s\n", "target", "<= floor: " (a <= f ? "met" : "missed"), "<= floor: " (as <= fs ? "met" : "missed")
  printf "(over %d s each)\n", s
}'
