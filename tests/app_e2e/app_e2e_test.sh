#!/usr/bin/env bash
# A first launch on a fresh home folder: the application shows its tray icon
# in the tray host, installs the built-in server as a service without a click,
# and the server answers its health endpoint. Quitting leaves the service
# running; the test removes it at the end.
set -euo pipefail
bundle=$1
work=$(mktemp -d)
pids=()
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config VANDRIL_LAUNCHD_STATE_DIR=$work/state
unset XDG_RUNTIME_DIR

cleanup() {
  set +e
  "$bundle/Contents/Helpers/launchctl" bootout "gui/$(id -u)/com.vandril.app" >/dev/null 2>&1
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "FAIL: $*"; [ -f "$work/app.log" ] && sed 's/^/app: /' "$work/app.log"; exit 1; }

# shellcheck source=e2e_common.sh
. "$(dirname "$0")/e2e_common.sh"
start_display_with_tray

# A free port, named in a LaunchAgent whose program is gone: the launch
# reinstalls it for the built-in server and keeps the port.
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
mkdir -p "$HOME/Library/LaunchAgents"
cat > "$HOME/Library/LaunchAgents/com.vandril.app.plist" <<PLIST
<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict>
  <key>ProgramArguments</key><array><string>$work/gone/vandril</string></array>
  <key>EnvironmentVariables</key><dict><key>PORT</key><string>$port</string></dict>
</dict></plist>
PLIST

QT_QPA_PLATFORM=xcb "$bundle/bin/vandril-companion" </dev/null >"$work/app.log" 2>&1 &
app=$!
pids+=($app)

healthy() {
  python3 - "$port" <<'PY'
import sys, urllib.request
try:
    urllib.request.urlopen("http://127.0.0.1:%s/api/v1/health" % sys.argv[1], timeout=2)
except Exception:
    sys.exit(1)
PY
}
for _ in $(seq 60); do healthy && break; sleep 0.5; done
healthy || fail "the server did not answer on port $port"
grep -q "/Contents/Helpers/vandril" "$HOME/Library/LaunchAgents/com.vandril.app.plist" || fail "LaunchAgent not rewritten for the built-in server"

tray_icon_shown || fail "no tray icon in the tray host"

kill "$app"
wait "$app" 2>/dev/null || true
sleep 0.5
healthy || fail "quitting the application stopped the service"
echo "PASS: tray icon shown, built-in server installed and answering on port $port"
