#!/usr/bin/env bash
# A new user's Plasma 5 session on X11: the item's registration with kded's
# watcher and its place in the shell's system tray, its menu, a click on the
# icon, Activate at the icon and the menu's "Open Panel", the notice when the
# server is killed reaching the shell's own notification service and its
# action, and every window's app identity and place on the screen.
# usage: plasma_x11_session_e2e_test.sh BUNDLE
#
# Started as root, the session runs as nobody in network and mount
# namespaces of its own. VANDRIL_SCREENSHOTS=<folder> keeps screenshots of
# the session there.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/desktop_lib.sh"
as_session_user "$0" "$1"
. "$here/../tray_e2e/e2e_lib.sh" "$1"
shots=${VANDRIL_SCREENSHOTS:-}
fail() {
  echo "FAIL: $*"
  declare -F plasma_x11_windows >/dev/null && { echo "windows:"; plasma_x11_windows 2>/dev/null; }
  for log in app shell kwin; do
    [ -f "$work/$log.log" ] && grep -av '^js: ' "$work/$log.log" | tail -25 | sed "s/^/$log: /"
  done
  exit 1
}
export NO_AT_BRIDGE=1 GTK_A11Y=none
unset WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS XDG_SESSION_TYPE XDG_CURRENT_DESKTOP
started=$(date +%s%N)

# ---- The session -----------------------------------------------------------
plasma_x11_home
start_buses
screen=1280x800 start_display
mkdir -p "$HOME/.local/share/icons/hicolor/scalable/apps" "$HOME/.local/share/applications"
cp "$here/../../packaging/linux/com.vandril.app.svg" "$HOME/.local/share/icons/hicolor/scalable/apps/"
cp "$here/../../packaging/linux/com.vandril.app.desktop" "$HOME/.local/share/applications/"
plasma_x11_start
shell_up_ms=$(( ($(date +%s%N) - started) / 1000000 ))

shot() {
  [ -n "$shots" ] || return 0
  wait_for 30 screen_settled || true
  python3 "$here/plasma_x11_shot.py" "$shots/$1.png" "${@:2}" || true
}
# The tray process's windows: the panel, in a pop-up by the icon or a window
# of its own. The web window and its sheet are the other process's.
panel_place() { plasma_x11_windows | grep "\"pid\":$app," || echo "no panel window"; }
panel_shown() { plasma_x11_windows | grep -q "\"pid\":$app,"; }
panel_gone() { ! panel_shown; }
# Whether the panel lies within 150 px of the icon's box.
panel_near_icon() {
  python3 -c '
import json, sys
ix, iy, iw, ih = map(int, sys.argv[1:5])
for line in sys.stdin:
    r = json.loads(line)
    if max(ix - (r["x"] + r["w"]), r["x"] - (ix + iw), iy - (r["y"] + r["h"]), r["y"] - (iy + ih)) <= 150:
        sys.exit(0)
sys.exit(1)' "$ix" "$iy" "$iw" "$ih" < <(plasma_x11_windows | grep "\"pid\":$app,")
}
# open_panel_by COMMAND...: COMMAND opens the panel, or toggles it as the
# tray does. A toggle just after the panel closed is taken for the click
# that closed it and is ignored, as with a user's quick second click; and
# the panel closes when another window takes the focus. A user clicks again.
open_panel_by() {
  for _ in 1 2 3; do
    "$@" || return 1
    wait_for 20 panel_shown && return 0
  done
  return 1
}
click_icon() { xdotool mousemove $((ix + iw / 2)) $((iy + ih / 2)) click 1; }
activate_elsewhere() {
  xdotool mousemove 200 200
  item_call Activate int32:$((ix + iw / 2)) int32:"$iy" >/dev/null
}
hide_panel() {
  kwin_script "workspace.clientList().filter(w => w.pid == $app).forEach(w => w.closeWindow());" >/dev/null || true
  wait_for 50 panel_gone || true
}

# ---- The application -------------------------------------------------------
start_app_on xcb

# The web window and the first-run sheet on it open at the start and take
# the focus, which closes the panel; they are awaited first. KWin numbers a
# window titled like another one ("Vandril <2>").
two_windows() {
  local all; all=$(plasma_x11_windows)
  grep -q '"title":"Welcome to Vandril"' <<<"$all" && grep -qE '"title":"([^"]* — )?Vandril( <[0-9]+>)?' <<<"$all"
}
wait_for 150 two_windows || fail "the web window and its first-run sheet did not both open"

step "the icon registers with kded's watcher and shows in the shell's system tray"
wait_for 100 item_registered || fail "no StatusNotifierItem registered with the watcher"
icon_shown() { plasma_x11_shell tray-icon Vandril >/dev/null; }
wait_for 100 icon_shown || fail "the shell's system tray shows no icon named Vandril"
read -r ix iy iw ih <<<"$(plasma_x11_shell tray-icon Vandril)"
echo "   icon at $ix,$iy ${iw}x${ih}"
entries=$(menu_entries)
for label in "Open Panel" "Open in Web Browser" "View Logs" "Service" "Start at Login" "Check for Updates" "Quit"; do
  grep -q " .*$label" <<<"$entries" || { echo "$entries"; fail "the menu has no \"$label\""; }
done
open_panel_on_top() { grep -B100 ' Open in Web Browser$' <<<"$entries" | grep -q ' Open Panel$'; }
open_panel_on_top || { echo "$entries"; fail "the menu has \"Open Panel\" below its other actions"; }

step "a click on the icon"
open_panel_by click_icon || fail "a click on the icon opened no panel"
wait_for 20 panel_near_icon || fail "a click on the icon opened the panel away from it: $(panel_place)"
echo "   panel: $(panel_place)"
shot plasma-x11-panel 680 300 600 500
hide_panel

step "Activate at the icon, the pointer elsewhere"
open_panel_by activate_elsewhere || fail "Activate opened no panel"
wait_for 20 panel_near_icon || fail "Activate(x, y) opened the panel away from the icon: $(panel_place)"
echo "   panel: $(panel_place)"
hide_panel

step "the menu's \"Open Panel\""
open_panel_by menu_click "Open Panel" || fail "the menu's \"Open Panel\" opened no panel"
wait_for 20 panel_near_icon || fail "the menu's \"Open Panel\" opened the panel away from the icon: $(panel_place)"
hide_panel

step "every window belongs to the application and lies inside the screen"
# The panel as well, for its identity and place.
open_panel_by menu_click "Open Panel" || fail "the menu's \"Open Panel\" opened no panel"
read -r ax ay aw ah <<<"$(plasma_x11_work_area)"
[ -n "${ah:-}" ] || fail "KWin gave no work area"
plasma_x11_windows >"$work/windows.json"
cat "$work/windows.json"
# A desktop maps an X11 window to its desktop entry by the window's class
# (the entry's StartupWMClass), and KWin by the entry the window names.
wm_class=$(sed -n 's/^StartupWMClass=//p' "$here/../../packaging/linux/com.vandril.app.desktop")
while read -r line; do
  [ -n "$line" ] || continue
  title=$(window_field "$line" title)
  [ "$(window_field "$line" instance)" = "$wm_class" ] \
    || fail "window \"$title\" is not of the class \"$wm_class\" that the desktop entry names: $line"
  grep -qv ' <[0-9]*>' <<<"$title" || fail "window \"$title\" is titled like another one: $line"
  [ "$(window_field "$line" id)" = com.vandril.app ] \
    || fail "window \"$title\" does not name the desktop entry com.vandril.app to KWin: $line"
  window_inside "$line" "$ax" "$ay" "$aw" "$ah" || fail "window \"$title\" lies outside the work area $ax,$ay ${aw}x${ah}: $line"
done <"$work/windows.json"
hide_panel

step "the server killed: the shell's own notification service shows the notice with the app's icon"
server_name=$(gdbus call --session --dest org.freedesktop.Notifications --object-path /org/freedesktop/Notifications \
  --method org.freedesktop.Notifications.GetServerInformation)
grep -q "'Plasma'" <<<"$server_name" || fail "the notification service is not the shell's: $server_name"
server=$(server_pid "$port")
[ -n "$server" ] || fail "no process listens on port $port"
kill -9 "$server"
wait_for 100 notified "Vandril server stopped" || fail "no Notify call after the server was killed"
awk '/member=Notify/ {n++} n == 1' "$work/notify.log" >"$work/notice.txt"
grep -qF 'string "com.vandril.app"' "$work/notice.txt" || grep -qF 'string "image-data"' "$work/notice.txt" \
  || { cat "$work/notice.txt"; fail "the notice carries no icon"; }
notice_shown() { plasma_x11_shell notice "Vandril server stopped" >/dev/null; }
wait_for 100 notice_shown || fail "the shell shows no notice \"Vandril server stopped\""
read -r nx ny nw nh <<<"$(plasma_x11_shell notice "Vandril server stopped")"
echo "   notice at $nx,$ny ${nw}x${nh}"
shot plasma-x11-notification $((nx - 40)) $((ny - 60)) $((nw + 60)) $((nh + 120))
# A click on the notice's text is its default action.
xdotool mousemove $((nx + nw / 2)) $((ny + nh / 2)) click 1
wait_for 50 panel_shown || fail "a click on the notice opened no panel"
echo "   panel: $(panel_place)"

echo "PASS: Plasma X11 up in ${shell_up_ms} ms; item in the shell's tray, menu, panel by the icon from a click," \
     "Activate and the menu, windows inside the screen, notice in the shell whose click opened the panel"
report_unmet
