#!/usr/bin/env bash
# Each file that once crashed the property-list reader, placed as the
# LaunchAgent: the application starts, shows its tray icon and keeps running,
# and the service manager refuses the same file with its own error.
set -euo pipefail
bundle=$1
regressions=$2
work=$(mktemp -d)
pids=()
launchctl=$bundle/Contents/Helpers/launchctl
export VANDRIL_LAUNCHD_STATE_DIR=$work/state
unset XDG_RUNTIME_DIR

cleanup() {
  set +e
  for home in "$work"/home-*; do
    [ -d "$home" ] && HOME=$home "$launchctl" bootout "gui/$(id -u)/com.vandril.app" >/dev/null 2>&1
  done
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "FAIL: $*"; [ -f "$work/app.log" ] && sed 's/^/app: /' "$work/app.log"; exit 1; }

# shellcheck source=e2e_common.sh
. "$(dirname "$0")/e2e_common.sh"
start_display_with_tray

count=0
for finding in "$regressions"/*; do
  name=$(basename "$finding")
  export HOME=$work/home-$name XDG_CONFIG_HOME=$work/home-$name/.config
  mkdir -p "$HOME/Library/LaunchAgents"
  cp "$finding" "$HOME/Library/LaunchAgents/com.vandril.app.plist"

  QT_QPA_PLATFORM=xcb "$bundle/bin/vandril-companion" </dev/null >"$work/app.log" 2>&1 &
  app=$!
  pids+=($app)
  tray_icon_shown || fail "$name: no tray icon in the tray host"
  # Long enough for the launch's reconciliation and a status poll.
  sleep 4
  kill -0 "$app" 2>/dev/null || fail "$name: the application did not keep running"

  set +e
  answer=$("$launchctl" bootstrap "gui/$(id -u)" "$finding" 2>&1)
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
