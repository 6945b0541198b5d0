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

start_accessibility_bus

port=$(free_port)
write_stale_agent "$port"
# Past the first run, with no web window at launch: on a display without a
# window manager it may cover the tray icon the test clicks.
mkdir -p "$HOME/.config/Vandril"
printf '[General]\nvandril.firstRunCompleted=true\nvandril.openWindowAtLaunch=false\n' >"$HOME/.config/Vandril/Vandril.conf"
start_app
wait_for 300 healthy "$port" || fail "the server did not answer on port $port"
wait_for 50 icon_docked || fail "no tray icon in the tray host"

open_panel() {
  local cx cy
  read -r cx cy < <(tray_icon_centre)
  xdotool mousemove "$cx" "$cy" click 1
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
