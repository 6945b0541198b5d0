#!/usr/bin/env bash
# A new user's first launch of the real application where systemd's user
# manager runs: it installs the server as the user unit without a click, the
# unit is active and enabled, the command line names systemd and drives it,
# and quitting the application leaves the server running.
# Runs inside tests/support/systemd_sandbox.sh, which gives it the manager.
set -euo pipefail
[ "${SYSTEMD_SANDBOX:-}" = 1 ] || { echo "runs only inside tests/support/systemd_sandbox.sh; skipped"; exit 77; }
manager_home=$HOME
. "$(dirname "$0")/e2e_lib.sh" "$1"
# systemd reads the user's units from its own home: the app must use it too.
export HOME=$manager_home
agent=$HOME/.local/share/LaunchAgents/com.vandril.app.plist
unset VANDRIL_SERVICE_MANAGER
unit() { systemctl --user "$1" com.vandril.app 2>/dev/null || true; }
active() { [ "$(unit is-active)" = active ]; }
inactive() { [ "$(unit is-active)" != active ]; }
cli=$bundle/bin/vandril-companion

start_display
start_tray_host
port=$(free_port)
write_stale_agent "$port"
start_app

wait_for 300 healthy "$port" || fail "the server did not answer on port $port"
active || fail "the unit is $(unit is-active), not active"
[ "$(unit is-enabled)" = enabled ] || fail "the unit is $(unit is-enabled), not enabled"
[ -f "$HOME/.config/systemd/user/com.vandril.app.service" ] || fail "no unit in ~/.config/systemd/user"
[ ! -e "$HOME/.config/autostart/vandril-launchd.desktop" ] || fail "our supervisor's autostart entry written under systemd"
wait_for 50 icon_docked || fail "no tray icon in the tray host"

status=$("$cli" status 2>&1) || true
grep -Eq "^Manager: +systemd$" <<<"$status" || fail "status does not name systemd: $status"
"$cli" stop >"$work/stop.log" 2>&1 || { cat "$work/stop.log"; fail "vandril-companion stop failed"; }
wait_for 50 inactive || fail "the unit is still active after vandril-companion stop"
"$cli" start >"$work/start.log" 2>&1 || { cat "$work/start.log"; fail "vandril-companion start failed"; }
active || fail "the unit is not active after vandril-companion start"
wait_for 100 healthy "$port" || fail "the server did not answer after vandril-companion start"

kill "$app"
wait "$app" 2>/dev/null || true
active && healthy "$port" || fail "quitting the application stopped the server"
echo "PASS: first launch under systemd: unit active and enabled on port $port, status names systemd, stop and start drive the unit"
