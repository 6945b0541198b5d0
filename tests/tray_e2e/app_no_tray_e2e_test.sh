#!/usr/bin/env bash
# A desktop without a tray host: the panel comes up in an ordinary window with
# one line on standard error saying why, while the launch installs and starts
# the server, once the first-run sheet has been answered: opened over the
# sheet it would hide it. A tray host started later takes the icon and the
# window closes; when the tray host goes, the window comes back.
set -euo pipefail
. "$(dirname "$0")/e2e_lib.sh" "$1"
start_display
port=$(free_port)
write_stale_agent "$port"
start_app

window_shown() { xwininfo -name 'Vandril Companion' 2>/dev/null | grep -q 'Map State: IsViewable'; }
window_gone() { ! window_shown; }
explained_once() { [ "$(grep -c 'no system tray found; showing the panel in a window' "$work/app.log")" = 1 ]; }

sheet_shown() { [ -n "$(xdotool search --onlyvisible --name '^Welcome to Vandril$' 2>/dev/null)" ]; }
no_sheet() { ! sheet_shown; }

# The sheet follows the server's first answer; the window's 3 s grace for a
# tray is over by then. The first launch also brings up the web engine,
# which takes several seconds more when other tests load the machine.
wait_for 400 sheet_shown || fail "no first-run sheet"
wait_for 300 healthy "$port" || fail "the server did not answer on port $port"
window_shown && fail "the panel window opened over the first-run sheet"
xdotool key Return
wait_for 100 no_sheet || fail "Return did not close the sheet"
wait_for 100 window_shown || fail "no panel window once the sheet was answered"
explained_once || fail "the reason for the window is not on standard error once"

start_tray_host
wait_for 100 icon_docked || fail "the icon did not dock in the tray host started later"
wait_for 50 window_gone || fail "the panel window stayed open with a tray"

kill "$tray_host"
wait "$tray_host" 2>/dev/null || true
wait_for 100 window_shown || fail "the panel window did not come back when the tray went"
explained_once || fail "the reason was repeated"

start_tray_host
wait_for 100 icon_docked || fail "the icon did not dock in the tray host started again"
wait_for 50 window_gone || fail "the panel window stayed open with the second tray"
echo "PASS: panel window without a tray after the first-run sheet, icon docked when a tray came, window back when it went"
