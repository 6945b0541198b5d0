#!/usr/bin/env bash
# The application with the keyboard alone, after one right click that opens
# the tray icon's menu: Down and Return take "Open Panel"; in the panel, Tab,
# Shift+Tab and the arrows reach every row, switch and field in order, read
# over the accessibility bus as a screen reader does; Space flips "Start at
# Login"; Return on "View Logs" opens the log window, where Ctrl+Home on the
# log text pauses following ("Paused", "Jump to Newest") and End or the
# button resumes it.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=e2e_lib.sh
. "$here/e2e_lib.sh" "$1"
start_accessible_session

port=$(free_port)
write_stale_agent "$port"
# Past the first run: on a display without a window manager, the sheet
# would take the keys meant for the panel.
mkdir -p "$HOME/.config/Vandril"
printf '[General]\nvandril.firstRunCompleted=true\nvandril.openWindowAtLaunch=false\n' >"$HOME/.config/Vandril/Vandril.conf"
start_app
wait_for 300 healthy "$port" || fail "the server did not answer on port $port"
wait_for 50 icon_docked || fail "no tray icon in the tray host"

# The install at launch shows the app's window, which on a display without
# a window manager would keep the keys: closed first, as a window manager's
# close button does.
web_window() {
  local id
  for id in $(xwininfo -root -tree | grep -E '"Vandril": \("vandril-companion" "Vandril"\)  [0-9]{4}x' | awk '{print $1}'); do
    xwininfo -id "$id" 2>/dev/null | grep -q 'Map State: IsViewable' && { echo "$id"; return 0; }
  done
  return 1
}
# True once no such window is shown; asks the one shown, if any, to close.
# (It may be mapped again while it is being shown.)
web_window_closed() {
  local id
  id=$(web_window) || return 0
  python3 "$here/close_window.py" "$id" 2>/dev/null || true
  return 1
}
wait_for 300 web_window >/dev/null || fail "the install showed no window"
wait_for 100 web_window_closed || fail "the app's window did not close"

# More lines than the log window shows at once, so that Ctrl+Home takes the
# view away from the newest one.
server_log() { find "$HOME" -path '*/logs/server.log' -print -quit; }
wait_for 100 test -n "$(server_log)" || fail "the server wrote no log"
log_file=$(server_log)
for n in $(seq 300); do echo "keyboard test line $n"; done >>"$log_file"

step_log=$work/keys.log
open_tray_menu
# "Open Panel" heads the menu.
xdotool key Down Return
wait_for 50 panel_open || fail "Down and Return in the tray menu opened no panel"
$python "$here/keyboard_walk.py" panel | tee "$step_log" || fail "the panel with the keyboard: $(cat "$step_log")"
$python "$here/keyboard_walk.py" logs "$log_file" | tee "$step_log" \
  || fail "the log window with the keyboard: $(cat "$step_log")"

echo "PASS: tray menu to panel, every control of the panel, Start at Login and the log window's pause with keys alone"
