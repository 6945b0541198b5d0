#!/usr/bin/env bash
# A new user's headless KDE Plasma 5.27 session on Wayland: a virtual KWin
# with Xwayland, kded5 (the StatusNotifierWatcher) and plasmashell (the tray
# and the notifications). It checks the item's registration and menu, a click
# on the icon, the menu's "Open Panel" and Activate at the icon, the notice
# when the server is killed reaching plasmashell with the app's icon, its
# action opening the panel, and every window's app identity and place.
# usage: plasma_wayland_session_e2e_test.sh BUNDLE
#
# Started as root, the session runs as nobody in network and mount
# namespaces of its own. VANDRIL_SCREENSHOTS=<folder> keeps screenshots of
# the session there; VANDRIL_DESKTOP_STRICT=1 also fails on what a Wayland
# client cannot do on Plasma.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/desktop_lib.sh"
as_session_user "$0" "$1"
. "$here/../tray_e2e/e2e_lib.sh" "$1"
shots=${VANDRIL_SCREENSHOTS:-}
fail() {
  echo "FAIL: $*"
  declare -F kwin_windows >/dev/null && { echo "windows:"; kwin_windows 2>/dev/null; }
  for log in app shell kwin kded; do
    [ -f "$work/$log.log" ] && grep -v '^js: vandril-' "$work/$log.log" | tail -25 | sed "s/^/$log: /"
  done
  exit 1
}
export NO_AT_BRIDGE=1 QT_ACCESSIBILITY=0
unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS XDG_SESSION_TYPE XDG_CURRENT_DESKTOP
started=$(date +%s%N)

# ---- The session -----------------------------------------------------------
start_buses
# Every call of the item's methods, to see where the tray asked the panel to
# open, and the notices' actions as plasmashell reports them.
monitor_bus "type='method_call',interface='org.kde.StatusNotifierItem'" "$work/item-calls.log"
monitor_bus "type='signal',interface='org.freedesktop.Notifications',member='ActionInvoked'" "$work/actions.log"
plasma_wl_start_kwin
plasma_wl_start_shell
shell_up_ms=$(( ($(date +%s%N) - started) / 1000000 ))
echo "   plasmashell up in ${shell_up_ms} ms; its tray at $(plasma_wl_tray_box)"
screen() { /usr/bin/python3 "$here/kwin_screen.py" "$@"; }
# Two looks 0.3 s apart find the same pixels: what was being drawn is drawn.
settled() {
  screen save "$@" "$work/settle-a.raw" && sleep 0.3 && screen save "$@" "$work/settle-b.raw" \
    && screen same "$work/settle-a.raw" "$work/settle-b.raw"
}
shot() {
  [ -n "$shots" ] || return 0
  wait_for 30 settled "$@" || true
  screen save "$@" "$work/shot.raw" && screen png "$work/shot.raw" "$shots/$name.png"
}

install_app_files

window_shown() { local all; all=$(kwin_windows) && grep -q "\"title\":\"$1\"" <<<"$all"; }
window_gone() { ! window_shown "$1"; }
panel_place() { kwin_windows | grep '"title":"Vandril Companion"' || echo "no panel window"; }
# Whether the panel's window lies within 150 px of the icon's box.
panel_near_icon() {
  python3 -c '
import json, sys
w = json.loads(sys.argv[1]); x, y, iw, ih = map(int, sys.argv[2:])
sys.exit(max(x - (w["x"] + w["w"]), w["x"] - (x + iw), y - (w["y"] + w["h"]), w["y"] - (y + ih)) > 150)' \
    "$(panel_place | head -1)" "$ix" "$iy" "$iw" "$ih" 2>/dev/null
}
hide_panel() {
  kwin_close_window 'Vandril Companion'
  wait_for 50 window_gone 'Vandril Companion' || fail "the panel did not close"
}
# The last Activate the tray sent, as "x y".
last_activate() {
  awk '/member=Activate/ { getline a; getline b; x = a; y = b } END { print x, y }' "$work/item-calls.log" \
    | sed 's/int32 //g; s/  */ /g; s/^ //'
}
activated() { grep -q 'member=Activate' "$work/item-calls.log"; }

# ---- The application -------------------------------------------------------
start_app_on wayland

step "the icon registers with kded5's watcher and shows in plasmashell's tray"
wait_for 100 item_registered || fail "no StatusNotifierItem registered with the watcher"
# The icon is the tray's cell whose wheel reaches the item: plasmashell
# passes a turn of the wheel over an icon on to its item as Scroll. A cell
# is as wide as the tray is high.
scrolled() { grep -c 'member=Scroll' "$work/item-calls.log" || true; }
scrolled_since() { [ "$(scrolled)" -gt "$1" ]; }
find_icon() {
  local x y w h cell before
  read -r x y w h <<<"$(plasma_wl_tray_box)"
  cell=$h
  for ((cx = x + cell / 2; cx < x + w; cx += cell)); do
    before=$(scrolled)
    plasma_wl_scroll "$cx" $((y + h / 2))
    if wait_for 10 scrolled_since "$before"; then
      echo $((cx - cell / 2)) "$y" "$cell" "$cell"
      return 0
    fi
  done
  return 1
}
read -r ix iy iw ih <<<"$(wait_for 10 find_icon)" || true
[ -n "${ih:-}" ] || fail "no icon in plasmashell's tray passes the wheel on to the item"
echo "   icon at $ix,$iy ${iw}x${ih}"
entries=$(menu_entries)
[ "$(head -1 <<<"$entries" | cut -d' ' -f2-)" = "Open Panel" ] || { echo "$entries"; fail "\"Open Panel\" does not head the menu"; }
for label in "Open in Web Browser" "View Logs" "Service" "Start at Login" "Check for Updates" "Quit"; do
  grep -q " .*$label" <<<"$entries" || { echo "$entries"; fail "the menu has no \"$label\""; }
done

step "every window belongs to the application and lies inside the work area"
wait_for 100 first_run_windows_open kwin_windows || fail "the web window and its first-run sheet did not both open"
read -r ax ay aw ah <<<"$(kwin_work_area)"
# check_windows LINES: each window the application's, inside the work area.
check_windows() {
  local line title
  while read -r line; do
    [ -n "$line" ] || continue
    title=$(window_field "$line" title)
    [ "$(window_field "$line" id)" = com.vandril.app ] && [ "$(window_field "$line" desktop)" = com.vandril.app ] \
      || fail "window \"$title\" is not the application's (com.vandril.app): $line"
    window_inside "$line" "$ax" "$ay" "$aw" "$ah" || fail "window \"$title\" lies outside the work area $ax,$ay ${aw}x${ah}: $line"
  done <<<"$1"
}
windows_now=$(kwin_windows | grep -v '"notice":true')
echo "$windows_now"
check_windows "$windows_now"
# The first run's windows go, so that the panel is what shows.
kwin_close_window 'Vandril'
wait_for 50 window_gone 'Welcome to Vandril' || fail "the first-run sheet stayed after its window closed"

# A Wayland client cannot place its own windows: KWin decides where the
# panel goes, whatever the tray asked.
step "a click on the icon"
plasma_wl_click $((ix + iw / 2)) $((iy + ih / 2))
wait_for 50 window_shown 'Vandril Companion' || fail "a click on the icon opened no panel"
wait_for 20 activated || fail "the click reached the tray, but it sent no Activate"
echo "   the tray asked at $(last_activate); panel: $(panel_place)"
expect "a click on the icon opens the panel near it" panel_near_icon
check_windows "$(panel_place)"
# The panel where KWin put it, and the tray at the bottom right.
name=plasma-wayland-panel shot 480 140 800 660
hide_panel

step "Activate at the icon"
item_call Activate int32:$((ix + iw / 2)) int32:"$iy" >/dev/null || fail "Activate was refused"
wait_for 50 window_shown 'Vandril Companion' || fail "Activate opened no panel"
echo "   panel: $(panel_place)"
expect "Activate(x, y) opens the panel near the icon" panel_near_icon
hide_panel

step "the menu's \"Open Panel\""
menu_click "Open Panel" || fail "the menu took no click on \"Open Panel\""
wait_for 50 window_shown 'Vandril Companion' || fail "the menu's \"Open Panel\" opened no panel"
expect "the menu's \"Open Panel\" opens the panel near the icon" panel_near_icon
hide_panel

step "the server killed: plasmashell shows the notice with the app's icon, and its action opens the panel"
server_name=$(gdbus call --session --dest org.freedesktop.Notifications --object-path /org/freedesktop/Notifications \
  --method org.freedesktop.Notifications.GetServerInformation)
grep -q "'Plasma', 'KDE'" <<<"$server_name" || fail "the notification service is not plasmashell's: $server_name"
# plasmashell shows its notices at the bottom right of the work area.
corner=("$((ax + aw - 400))" "$((ay + ah - 300))" 400 300)
screen save "${corner[@]}" "$work/corner-before.raw"
server=$(server_pid "$port")
[ -n "$server" ] || fail "no process listens on port $port"
kill -9 "$server"
wait_for 100 notified "Vandril server stopped" || fail "no Notify call after the server was killed"
first_notice_has_icon || { cat "$work/notice.txt"; fail "the notice carries no icon"; }
notice_box() { kwin_windows | grep '"notice":true' | head -1; }
wait_for 50 notice_box >/dev/null || fail "plasmashell shows no notice pop-up"
notice=$(notice_box)
echo "   notice: $notice"
nx=$(window_field "$notice" x) ny=$(window_field "$notice" y) nw=$(window_field "$notice" w) nh=$(window_field "$notice" h)
# plasmashell takes a notice down after five seconds, but not while the
# pointer is on it. KWin lists it before it slides in: a click before it is
# drawn lands on the desktop.
plasma_wl_move $((nx + nw / 2)) $((ny + nh / 2))
notice_drawn() {
  screen save "${corner[@]}" "$work/corner.raw" && ! screen same "$work/corner-before.raw" "$work/corner.raw" \
    && settled "${corner[@]}"
}
wait_for 50 notice_drawn || fail "plasmashell's notice pop-up was never drawn"
name=plasma-wayland-notification shot "$nx" "$ny" "$nw" "$nh"
# A click on the notice's text is its default action.
plasma_wl_click $((nx + nw / 2)) $((ny + nh / 2))
default_invoked() { grep -A2 'member=ActionInvoked' "$work/actions.log" | grep -q 'string "default"'; }
wait_for 50 default_invoked || { cat "$work/actions.log"; fail "a click on the notice invoked no default action"; }
wait_for 50 window_shown 'Vandril Companion' || fail "the notice's action opened no panel"

echo "PASS: Plasma Wayland up in ${shell_up_ms} ms; item, menu, a click, Activate and \"Open Panel\" opened" \
     "the panel, windows the app's and inside the work area, notice in plasmashell with icon, its action opened the panel"
report_unmet
