#!/usr/bin/env bash
# The application as a screen reader meets it: over the accessibility bus,
# switched on as a screen reader does, the open panel and the log window are
# walked for a table of roles, names and states; toggling "Start at Login"
# and stopping the server are heard as events.
set -euo pipefail
. "$(dirname "$0")/e2e_lib.sh" "$1"
here=$(dirname "$0")
# pyatspi is the system's Python module.
python=/usr/bin/python3
$python -c 'import pyatspi' 2>/dev/null || { echo "SKIP: no pyatspi"; exit 77; }

start_display
start_tray_host

# A session bus of the test's own; the accessibility bus starts on it.
dbus-daemon --session --nofork --nopidfile --print-address=3 3>"$work/bus.address" </dev/null >/dev/null 2>&1 &
pids+=($!)
wait_for 50 test -s "$work/bus.address" || fail "no session bus"
DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$work/bus.address")
export DBUS_SESSION_BUS_ADDRESS
a11y_enabled() {
  busctl --user set-property org.a11y.Bus /org/a11y/bus org.a11y.Status IsEnabled b true 2>/dev/null
}
wait_for 100 a11y_enabled || fail "the accessibility bus could not be switched on"

port=$(free_port)
write_stale_agent "$port"
start_app
wait_for 300 healthy "$port" || fail "the server did not answer on port $port"
wait_for 50 icon_docked || fail "no tray icon in the tray host"

panel_shown() { xwininfo -root -tree | grep -Eq '"Vandril": \("vandril-companion" "Vandril"\)  [0-9]{3,}x[0-9]{3,}'; }
timeout 20 "$bundle/bin/vandril-companion" </dev/null >"$work/second.log" 2>&1 || fail "the second start failed"
wait_for 50 panel_shown || fail "the panel did not open"

step_log=$work/walk.log
$python "$here/accessibility_walk.py" panel | tee "$step_log" || fail "the panel as a screen reader hears it: $(cat "$step_log")"

# The log window, opened through the panel button's action, as a screen
# reader user would.
panel_shown || timeout 20 "$bundle/bin/vandril-companion" </dev/null >>"$work/second.log" 2>&1
wait_for 50 panel_shown || fail "the panel did not open again"
$python "$here/accessibility_walk.py" press "View Logs" || fail "View Logs could not be pressed"
$python "$here/accessibility_walk.py" logs | tee "$step_log" || fail "the log window as a screen reader hears it: $(cat "$step_log")"

echo "PASS: panel and log window walked over the accessibility bus; the switch and the server's stop were heard"
