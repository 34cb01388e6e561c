#!/usr/bin/env bash
# The todo tab rebuilt for a delivered list of 1,000 top-level todos with 3 sub-todos each,
# against 4,000 plain label rows added to a Gtk::ListBox in the same run, on a private X server.
# Target: the tab takes under 3 times as long as the list box. Then 1,000, 5,000 and 10,000 todos
# arriving into a shown tab, in pages of 1,000 and in one change, beside the same list built from
# an empty tab, and the pages beside each page's list built from an empty tab (targets: 1.2 times,
# 10,000 / 1,000 at most 12 times, 100 ms for the longest page).
# Usage: bench/screens/todo_tab.sh [build-dir] [benchmark options]
set -euo pipefail
build_dir=${1:-build/release}
shift || true

if [ -z "${KELVARA_BENCH_INNER:-}" ]; then
  export KELVARA_BENCH_INNER=1
  exec dbus-run-session -- xvfb-run -a -s "-screen 0 1920x1080x24" "$0" "$build_dir" "$@" 2> >(grep -v 'fd limit' >&2)
fi

program=$build_dir/bench_tools/kelvara_todo_tab_bench
[ -x "$program" ] || { echo "todo_tab.sh: $program is not built (make bench builds it)" >&2; exit 1; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export HOME=$scratch XDG_DATA_HOME=$scratch/data XDG_CONFIG_HOME=$scratch/config XDG_CACHE_HOME=$scratch/cache
export NO_AT_BRIDGE=1 GSETTINGS_BACKEND=memory GDK_BACKEND=x11 GTK_THEME=Adwaita
"$program" "$@"
