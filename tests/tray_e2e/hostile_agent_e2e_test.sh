#!/usr/bin/env bash
# Each file that once crashed the property-list reader, placed as the
# LaunchAgent: the application starts, shows its tray icon and keeps running,
# and the service manager refuses the same file with its own error.
set -euo pipefail
. "$(dirname "$0")/e2e_lib.sh" "$1"
regressions=$2
launchctl=$bundle/Contents/Helpers/launchctl
start_display
start_tray_host

repaired() { ! cmp -s "$finding" "$agent"; }

count=0
for finding in "$regressions"/*; do
  name=$(basename "$finding")
  export HOME=$work/home-$name
  agent=$HOME/.local/share/LaunchAgents/com.vandril.app.plist
  mkdir -p "$(dirname "$agent")"
  # Writable by its owner alone: refused for what it says, not for its mode.
  install -m 0644 "$finding" "$agent"
  # The launch repairs the agent in place, so the manager is asked about a copy.
  install -m 0644 "$finding" "$work/$name.plist"

  start_app
  wait_for 50 icon_docked || fail "$name: no tray icon in the tray host"
  # The launch's reconciliation puts a sound agent in place and runs the
  # server from it; the application must still be there after that.
  wait_for 100 repaired || fail "$name: the launch did not repair the LaunchAgent"
  wait_for 300 healthy 8080 || fail "$name: the server did not answer after the repair"
  kill -0 "$app" 2>/dev/null || fail "$name: the application did not keep running"

  set +e
  answer=$("$launchctl" bootstrap "gui/$(id -u)" "$work/$name.plist" 2>&1)
  status=$?
  set -e
  [ "$status" -eq 22 ] || fail "$name: the service manager answered $status: $answer"
  case $answer in
    "Bootstrap failed: 22: Invalid argument ("*" is not a valid service definition: "*) ;;
    *) fail "$name: unexpected answer from the service manager: $answer" ;;
  esac

  kill "$app"
  wait "$app" 2>/dev/null || true
  "$launchctl" bootout "gui/$(id -u)/com.vandril.app" >/dev/null 2>&1 || true
  count=$((count + 1))
done
[ "$count" -eq 7 ] || fail "expected 7 files in $regressions, found $count"
echo "PASS: $count hostile LaunchAgents: the application kept running with its tray icon; the service manager refused each"
