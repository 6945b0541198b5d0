#!/usr/bin/env bash
# The session bus frozen (its daemon stopped with SIGSTOP) when the user
# starts the application, while systemd's user manager runs the server: the
# tray comes up within seconds, in its window on a desktop without a tray,
# says on standard error that it starts without the bus, leaves the server
# systemd runs alone and starts no second copy under our own supervisor; a
# tray host started later takes the icon.
# Runs inside tests/support/systemd_sandbox.sh, which gives it the manager.
set -euo pipefail
[ "${SYSTEMD_SANDBOX:-}" = 1 ] || { echo "runs only inside tests/support/systemd_sandbox.sh; skipped"; exit 77; }
manager_home=$HOME manager_runtime=$XDG_RUNTIME_DIR
. "$(dirname "$0")/e2e_lib.sh" "$1"
# systemd reads the user's units from its own home: the app must use it too.
# Its runtime folder holds the manager's own socket, which tells the app that
# the manager runs while the bus does not answer.
export HOME=$manager_home XDG_RUNTIME_DIR=$manager_runtime
agent=$HOME/.local/share/LaunchAgents/com.vandril.app.plist
unset VANDRIL_SERVICE_MANAGER
launchctl=$bundle/Contents/Helpers/launchctl
main_pid() { systemctl --user show -p MainPID --value "$1"; }
window_shown() { xwininfo -name 'Vandril Companion' 2>/dev/null | grep -q 'Map State: IsViewable'; }
window_gone() { ! window_shown; }
sheet_shown() { [ -n "$(xdotool search --onlyvisible --name '^Welcome to Vandril$' 2>/dev/null)" ]; }
no_sheet() { ! sheet_shown; }
a_window_shown() { window_shown || sheet_shown; }
listens() { ss -Hltnp "sport = :$2" | grep -q "pid=$1,"; }

start_display
port=$(free_port)
write_stale_agent "$port"
# A first run with the bus answering installs the server under systemd.
start_app
wait_for 300 healthy "$port" || fail "the server did not answer on port $port"
kill "$app"
wait "$app" 2>/dev/null || true
server=$(main_pid com.vandril.app)
[ "$server" -gt 0 ] || fail "systemd runs no server"

bus=$(main_pid dbus.service)
[ "$bus" -gt 0 ] || fail "no session bus daemon"
kill -STOP "$bus"
# Whatever the outcome, the bus goes on before the sandbox ends.
trap 'kill -CONT "$bus" 2>/dev/null; cleanup' EXIT

started=$(date +%s%N)
start_app
wait_for 300 a_window_shown || fail "no window within 30 s while the bus does not answer"
shown_ms=$((($(date +%s%N) - started) / 1000000))
echo "first window shown ${shown_ms} ms after the start with the bus frozen"
# The first run was not answered before the app was ended: the sheet greets
# again, and the panel's window follows its answer. The panel's window
# follows a 3 s grace for a tray; the rest is the start itself.
[ "$shown_ms" -lt 15000 ] || fail "the first window took ${shown_ms} ms"
if sheet_shown; then
  xdotool key Return
  wait_for 100 no_sheet || fail "Return did not close the first-run sheet"
fi
wait_for 100 window_shown || fail "no panel window while the bus does not answer"
grep -q 'the session bus does not answer' "$work/app.log" || fail "standard error does not say the bus does not answer"

start_tray_host
wait_for 100 icon_docked || fail "the icon did not dock in the tray host started later"
wait_for 50 window_gone || fail "the panel window stayed open with a tray"

# systemctl itself would wait for the bus: the server is asked who it is.
kill -0 "$server" 2>/dev/null || fail "the server systemd ran ($server) is gone"
listens "$server" "$port" || fail "another process than the server systemd ran holds port $port"
healthy "$port" || fail "the server systemd runs no longer answers"
if "$launchctl" list com.vandril.app >/dev/null 2>&1; then fail "a second copy was started under our supervisor"; fi
kill -0 "$app" 2>/dev/null || fail "the application ended"
echo "PASS: with the session bus frozen the tray came up in ${shown_ms} ms, the icon docked later, the server under systemd left alone"
