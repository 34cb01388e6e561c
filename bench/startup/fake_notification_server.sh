# Sourced by the whole-process benchmarks: starts the fake notification server on the
# session bus ($1: the tools folder; further arguments go to the server, e.g. --tray-watcher)
# and stops it when the script exits.
start_fake_notification_server() {
  local tools=$1 log
  shift
  log=$(mktemp)
  "$tools/kelvara_fake_notification_server" "$@" >"$log" &
  fake_notification_server_pid=$!
  trap 'kill "$fake_notification_server_pid" 2>/dev/null || true; rm -rf "$scratch" "'"$log"'"' EXIT
  local i
  for i in $(seq 200); do
    grep -q ready "$log" && return 0
    kill -0 "$fake_notification_server_pid" 2>/dev/null || break
    sleep 0.05
  done
  echo "the fake notification server did not start" >&2
  return 1
}
