#!/usr/bin/env bash
# A first launch on a fresh home folder: the application shows its tray icon
# in the tray host, installs the built-in server as a service without a click,
# and the server answers its health endpoint. Quitting leaves the service
# running; the test removes it at the end.
set -euo pipefail
. "$(dirname "$0")/e2e_lib.sh" "$1"
start_display
start_tray_host
sleep 0.5

port=$(free_port)
write_stale_agent "$port"

start_app

wait_for 300 healthy "$port" || fail "the server did not answer on port $port"
grep -q "/Contents/Helpers/vandril" "$HOME/Library/LaunchAgents/com.vandril.app.plist" || fail "LaunchAgent not rewritten for the built-in server"

# The tray icon is a window embedded in the tray host's panel.
wait_for 50 icon_docked || fail "no tray icon in the tray host"

kill "$app"
wait "$app" 2>/dev/null || true
sleep 0.5
healthy "$port" || fail "quitting the application stopped the service"
echo "PASS: tray icon shown, built-in server installed and answering on port $port"
