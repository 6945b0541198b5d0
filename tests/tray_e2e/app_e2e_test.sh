#!/usr/bin/env bash
# A first launch on a fresh home folder: the application shows its tray icon
# in the tray host, installs the built-in server as a service without a click,
# and the server answers its health endpoint. A second start brings up the
# first one's web window and exits. Quitting leaves the service running; the test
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
# The icon's line in the window tree, after the tray host's panel.
tray_icon_line() {
  xwininfo -root -tree | awk '/"panel": \("panel" "trayer"\)/ {on=1; next} on && /vandril-companion/ {print; exit}'
}
# Its window's title, what a screen reader reads of it, says the state.
icon_says_running() { tray_icon_line | grep -qF "Running on port $port"; }
wait_for 50 icon_says_running || fail "the tray icon's title does not say the server runs"

# A second start, as from the application menu, asks the first for its web
# window and leaves at once.
web_window_shown() {
  local id
  for id in $(xdotool search --onlyvisible --name '^(.* — )?Vandril$' 2>/dev/null); do
    [ "$(xwininfo -id "$id" | awk '/Width:/ {print $2}')" -ge 700 ] && return 0
  done
  return 1
}
panel_shown && fail "the panel is open before anyone asked"
timeout 20 "$bundle/bin/vandril-companion" </dev/null >"$work/second.log" 2>&1 \
  || { cat "$work/second.log"; fail "the second start exited with status $?"; }
kill -0 "$app" 2>/dev/null || fail "the first instance went away"
wait_for 100 web_window_shown || fail "the second start brought up no web window in the first instance"

# The tray process's windows share the icon's X client: the web window's
# process names its windows the same.
icon_line=$(tray_icon_line)
icon_id=$(awk '{print $1}' <<<"$icon_line")
read -r iw ih ix iy < <(sed -E 's/.*  ([0-9]+)x([0-9]+)\+[-0-9]+\+[-0-9]+ +\+([0-9]+)\+([0-9]+).*/\1 \2 \3 \4/' <<<"$icon_line")
# "width height x y" of the tray process's pop-up panel, when it shows.
popup_panel() {
  local id rest
  while read -r id rest; do
    (( (id & ~0x1fffff) == (icon_id & ~0x1fffff) )) || continue
    sed -E 's/.*  ([0-9]+)x([0-9]+)\+[-0-9]+\+[-0-9]+ +\+([-0-9]+)\+([-0-9]+).*/\1 \2 \3 \4/' <<<"$rest"
    return
  done < <(xwininfo -root -tree | grep -E '"vandril-companion" "Vandril"\)  [0-9]{3,}x[0-9]{3,}')
}
popup_panel_shown() { [ -n "$(popup_panel)" ]; }
popup_panel_gone() { ! popup_panel_shown; }
popup_panel_gone || fail "the tray's panel is open before anyone asked"

# A click on the icon opens the panel under it: trayer's bar is 24 pixels
# high at the top right of the 1024-pixel screen.
# With no window manager the first-run window stays over the bar.
for bar in $(xdotool search --name '^panel$' 2>/dev/null); do xdotool windowraise "$bar"; done
xdotool mousemove $((ix + iw / 2)) $((iy + ih / 2)) click 1
wait_for 50 popup_panel_shown || fail "a click on the icon opened no panel"
read -r pw ph px py <<<"$(popup_panel)"
[ "$py" -ge 24 ] && [ "$py" -le 40 ] && [ $((px + pw)) -ge 960 ] && [ $((px + pw)) -le 1024 ] \
  || fail "the panel opened at ${pw}x${ph}+${px}+${py}, not under the icon at ${ix},${iy}"

# With the keyboard alone: the menu's first entry opens the panel.
xdotool key Escape
wait_for 50 popup_panel_gone || fail "Escape did not close the panel"
xdotool mousemove $((ix + iw / 2)) $((iy + ih / 2)) click 3
# The menu is one more window of the tray process's beside the icon.
menu_open() {
  local id count=0
  for id in $(xdotool search --onlyvisible --classname '^vandril-companion$' 2>/dev/null); do
    (( (id & ~0x1fffff) == (icon_id & ~0x1fffff) )) && count=$((count + 1))
  done
  [ "$count" -ge 2 ]
}
wait_for 50 menu_open || fail "the tray menu did not open"
xdotool key Down Return
wait_for 50 popup_panel_shown || fail "the menu's first entry did not open the panel"

kill "$app"
wait "$app" 2>/dev/null || true
# Whatever the application did on its way out is done once it is gone.
healthy "$port" || fail "quitting the application stopped the service"
"$bundle/Contents/Helpers/launchctl" list com.vandril.app >/dev/null 2>&1 \
  || fail "quitting the application unloaded the service"
echo "PASS: tray icon shown, built-in server installed and answering on port $port, a click opened the panel" \
     "under the icon, the menu's first entry opened it from the keyboard"
echo "files of the fresh home:"
(cd "$HOME" && find . -type f | sort | sed 's/^/  /')
