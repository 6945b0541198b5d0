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
# Past the first run, with no web window at launch: on a display without a
# window manager it may cover the tray icon the test clicks.
mkdir -p "$HOME/.config/Vandril"
printf '[General]\nvandril.firstRunCompleted=true\nvandril.openWindowAtLaunch=false\n' >"$HOME/.config/Vandril/Vandril.conf"
# Qt registers with the bus once accessibility is on, as it is now.
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
start_app
wait_for 300 healthy "$port" || fail "the server did not answer on port $port"
wait_for 50 icon_docked || fail "no tray icon in the tray host"

# The panel, apart from the web window and its sheet: a viewable window of
# the panel's width.
panel_open() { app_window_viewable '2[0-9][0-9]x[0-9]{3,}'; }
open_panel() {
  local w h x y
  read -r w h x y < <(tray_icon_geometry | sed -E 's/^([0-9]+)x([0-9]+)\+[-0-9]+\+[-0-9]+ +\+([0-9]+)\+([0-9]+)$/\1 \2 \3 \4/')
  xdotool mousemove $((x + w / 2)) $((y + h / 2)) click 1
  wait_for 50 panel_open
}
open_panel || fail "the panel did not open from the tray icon"

step_log=$work/walk.log
$python "$here/accessibility_walk.py" panel | tee "$step_log" || fail "the panel as a screen reader hears it: $(cat "$step_log")"

# The server stopped from the panel: its status line is heard changing.
$python "$here/accessibility_walk.py" stop | tee "$step_log" || fail "the server's stop was not heard: $(cat "$step_log")"

# The log window, opened through the panel button's action, as a screen
# reader user would; it says the server stopped.
$python "$here/accessibility_walk.py" press "View Logs" || fail "View Logs could not be pressed"
$python "$here/accessibility_walk.py" logs | tee "$step_log" || fail "the log window as a screen reader hears it: $(cat "$step_log")"

echo "PASS: panel and log window walked over the accessibility bus; the switch and the server's stop were heard"
