#!/usr/bin/env bash
# The application as a screen reader meets it: over the accessibility bus,
# switched on as a screen reader does, the web window's page and first-run
# sheet, the open panel and the log window are walked for a table of roles,
# names and states; toggling "Start at Login" and stopping the server are
# heard as events, and the web window's overlay then hides the stale page.
set -euo pipefail
. "$(dirname "$0")/e2e_lib.sh" "$1"
here=$(dirname "$0")
start_accessible_session

port=$(free_port)
write_stale_agent "$port"
# A first run: the web window with its sheet, which the install shows.
start_app
wait_for 300 healthy "$port" || fail "the server did not answer on port $port"
wait_for 50 icon_docked || fail "no tray icon in the tray host"

step_log=$work/walk.log
# The server's page is in the tree, behind the sheet; Got It closes the sheet.
$python "$here/accessibility_walk.py" web "$port" | tee "$step_log" || fail "the web window as a screen reader hears it: $(cat "$step_log")"

open_panel() {
  local cx cy
  read -r cx cy < <(tray_icon_centre)
  xdotool mousemove "$cx" "$cy" click 1
  wait_for 50 panel_open
}
open_panel || fail "the panel did not open from the tray icon"

$python "$here/accessibility_walk.py" panel | tee "$step_log" || fail "the panel as a screen reader hears it: $(cat "$step_log")"

# The server stopped from the panel: its status line is heard changing.
$python "$here/accessibility_walk.py" stop | tee "$step_log" || fail "the server's stop was not heard: $(cat "$step_log")"
# The web window's overlay says so, and hides the stale page from the tree.
$python "$here/accessibility_walk.py" stopped | tee "$step_log" || fail "the stopped web window as a screen reader hears it: $(cat "$step_log")"

# The log window, opened through the panel button's action, as a screen
# reader user would; it says the server stopped.
$python "$here/accessibility_walk.py" press "View Logs" || fail "View Logs could not be pressed"
$python "$here/accessibility_walk.py" logs | tee "$step_log" || fail "the log window as a screen reader hears it: $(cat "$step_log")"

echo "PASS: web window, first-run sheet, panel and log window walked over the accessibility bus; the switch and the server's stop were heard; the stopped overlay hid the stale page"
