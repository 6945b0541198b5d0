#!/usr/bin/env bash
# A first launch on a fresh home folder: the application shows its tray icon
# in the tray host, installs the built-in server as a service without a click,
# and the server answers its health endpoint. A second start opens the
# first one's panel and exits. Quitting leaves the service running; the test
# removes it at the end.
set -euo pipefail
. "$(dirname "$0")/e2e_lib.sh" "$1"
start_display
start_tray_host

port=$(free_port)
write_stale_agent "$port"

start_app

wait_for 300 healthy "$port" || fail "the server did not answer on port $port"
grep -q "/Contents/Helpers/vandril" "$agent" || fail "LaunchAgent not rewritten for the built-in server"
# Every file in its XDG folder, nothing in a macOS-style tree.
for file in "$HOME/.local/share/Vandril/logs/server.log" "$HOME/.local/state/Vandril/stdout.log" \
            "$HOME/.local/state/Vandril/stderr.log" "$HOME/.config/autostart/vandril-launchd.desktop"; do
  [ -f "$file" ] || fail "missing $file"
done
[ ! -e "$HOME/Library" ] || fail "files written under ~/Library"

# The tray icon is a window embedded in the tray host's panel.
wait_for 50 icon_docked || fail "no tray icon in the tray host"

# A second start asks the first to open its panel and leaves at once.
panel_shown && fail "the panel is open before anyone asked"
timeout 20 "$bundle/bin/vandril-companion" </dev/null >"$work/second.log" 2>&1 \
  || { cat "$work/second.log"; fail "the second start exited with status $?"; }
kill -0 "$app" 2>/dev/null || fail "the first instance went away"
wait_for 50 panel_shown || fail "the first instance did not open its panel"

kill "$app"
wait "$app" 2>/dev/null || true
# Whatever the application did on its way out is done once it is gone.
healthy "$port" || fail "quitting the application stopped the service"
"$bundle/Contents/Helpers/launchctl" list com.vandril.app >/dev/null 2>&1 \
  || fail "quitting the application unloaded the service"
echo "PASS: tray icon shown, built-in server installed and answering on port $port, second start opened the panel"
echo "files of the fresh home:"
(cd "$HOME" && find . -type f | sort | sed 's/^/  /')
