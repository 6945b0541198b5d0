#!/usr/bin/env bash
# A new user's headless Wayland session: sway, waybar's tray as the
# StatusNotifierItem host (started 6 s after the application, as at a login
# where the application is quicker than the shell), dunst as the notification
# server, a session bus of the test's own and the seat's virtual pointer. It
# checks the item's registration, its state icon (pictures, and no name for a
# bar that does not tint symbolic icons),
# tooltip and menu over D-Bus, the menu's "Open Panel", the panel opening on a
# click and taking a typed port, the first-run sheet ahead of the fallback
# window, the fallback window going and coming back with the tray, and the
# notice when the server is stopped behind the application's back, down to
# its "View Logs" action.
#
# sway refuses to run as root: started as root, the test runs the session as
# nobody in a network namespace of its own (so its ports clash with no other
# test); started as another user, it runs as that user on loopback.
# VANDRIL_SCREENSHOTS=<folder> keeps screenshots of the session there.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if [ "$(id -u)" = 0 ] && [ -z "${VANDRIL_SESSION_USER:-}" ]; then
  shots_dir=""
  if [ -n "${VANDRIL_SCREENSHOTS:-}" ]; then
    shots_dir=$(mktemp -d)
    chown nobody "$shots_dir"
  fi
  status=0
  unshare --net -- sh -c 'ip link set lo up && exec setpriv --reuid=nobody --regid=nogroup --clear-groups \
      env VANDRIL_SESSION_USER=nobody VANDRIL_SCREENSHOTS="$1" bash "$2" "$3"' \
      sh "$shots_dir" "$0" "$1" </dev/null || status=$?
  if [ -n "$shots_dir" ]; then
    mkdir -p "$VANDRIL_SCREENSHOTS"
    cp "$shots_dir"/*.png "$VANDRIL_SCREENSHOTS"/ 2>/dev/null || true
    rm -rf "$shots_dir"
  fi
  exit "$status"
fi

. "$here/e2e_lib.sh" "$1"
shots=${VANDRIL_SCREENSHOTS:-}
step() { echo "-- $*"; }
fail() {
  echo "FAIL: $*"
  for log in app sway waybar dunst; do
    [ -f "$work/$log.log" ] && tail -20 "$work/$log.log" | sed "s/^/$log: /"
  done
  exit 1
}
# Nothing of the desktop's accessibility bus: waybar would have the bus start it.
export NO_AT_BRIDGE=1 GTK_A11Y=none
unset DISPLAY WAYLAND_DISPLAY SWAYSOCK DBUS_SESSION_BUS_ADDRESS

# ---- The session -----------------------------------------------------------
dbus-daemon --session --nofork --print-address 3 3>"$work/bus.address" </dev/null >/dev/null 2>&1 &
pids+=($!)
wait_for 50 test -s "$work/bus.address" || fail "no session bus"
DBUS_SESSION_BUS_ADDRESS=$(head -1 "$work/bus.address")
export DBUS_SESSION_BUS_ADDRESS

cat > "$work/sway.conf" <<CONF
output HEADLESS-1 resolution 1024x600 bg #3a3f4b solid_color
xwayland disable
default_border normal
CONF
WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
  sway -c "$work/sway.conf" </dev/null >"$work/sway.log" 2>&1 &
pids+=($!)
sway_socket() { compgen -G "$XDG_RUNTIME_DIR/sway-ipc.*.sock" >/dev/null; }
wait_for 100 sway_socket || fail "sway did not start"
SWAYSOCK=$(compgen -G "$XDG_RUNTIME_DIR/sway-ipc.*.sock" | head -1)
WAYLAND_DISPLAY=$(cd "$XDG_RUNTIME_DIR" && compgen -G 'wayland-[0-9]' | head -1)
export SWAYSOCK WAYLAND_DISPLAY

# The icons the package installs in hicolor, here in the user's own theme folder.
mkdir -p "$HOME/.local/share/icons/hicolor/scalable/apps" "$HOME/.local/share/icons/hicolor/symbolic/apps"
cp "$here/../../packaging/linux/com.vandril.app.svg" "$HOME/.local/share/icons/hicolor/scalable/apps/"
cp "$here"/../../resources/tray/*-symbolic.svg "$HOME/.local/share/icons/hicolor/symbolic/apps/"

# dunst's context menu asks this "dmenu" which action to take: View Logs.
cat > "$work/choose-view-logs.sh" <<'SH'
#!/bin/sh
grep -m1 'View Logs'
SH
chmod +x "$work/choose-view-logs.sh"
cat > "$work/dunstrc" <<CONF
[global]
dmenu = $work/choose-view-logs.sh
# This dunst looks icons up by path, not in the theme.
icon_path = $HOME/.local/share/icons/hicolor/scalable/apps
max_icon_size = 48
font = DejaVu Sans 10
width = 360
offset = 12x40
[urgency_normal]
timeout = 0
CONF
dunst -config "$work/dunstrc" </dev/null >"$work/dunst.log" 2>&1 &
pids+=($!)

# Every Notify call on the bus, with its arguments.
dbus-monitor "type='method_call',interface='org.freedesktop.Notifications',member='Notify'" \
  </dev/null >"$work/notify.log" 2>&1 &
pids+=($!)

cat > "$work/waybar.json" <<'CONF'
{"layer": "top", "position": "top", "height": 30, "modules-left": [], "modules-center": [],
 "modules-right": ["tray"], "tray": {"icon-size": 22, "spacing": 8}}
CONF
start_waybar() {
  waybar -c "$work/waybar.json" </dev/null >"$work/waybar.log" 2>&1 &
  waybar=$!
  pids+=($waybar)
}

# ---- Helpers ---------------------------------------------------------------
# shellcheck source=sni_lib.sh
. "$here/sni_lib.sh"
host_registered() { watcher IsStatusNotifierHostRegistered | grep -q 'boolean true'; }
# A visible top-level window of the session by title: its content's
# "x y width height" on the screen, and whether it has the focus.
window() {
  swaymsg -t get_tree | python3 -c '
import json, sys
def walk(node):
    yield node
    for child in node.get("nodes", []) + node.get("floating_nodes", []):
        yield from walk(child)
for node in walk(json.load(sys.stdin)):
    if node.get("name") == sys.argv[1] and node.get("visible"):
        r, w = node["rect"], node["window_rect"]
        print(r["x"] + w["x"], r["y"] + w["y"], w["width"], w["height"], str(node.get("focused")).lower())
        break' "$1"
}
# Whether item property $1 holds $2 (read whole first: grep -q would cut the
# reply short).
item_has() { local value; value=$(item_property "$1") && grep -q "$2" <<<"$value"; }
window_shown() { [ -n "$(window "$1")" ]; }
window_gone() { ! window_shown "$1"; }
panel_focused() { window 'Vandril Companion' | grep -q ' true$'; }
# A left click at x y of the 1024x600 screen.
click() { python3 "$here/virtual_pointer.py" "$1" "$2" 1024 600 || fail "no click at $1 $2"; }
# Two looks at the screen 0.3 s apart find the same pixels.
wayland_settled() {
  local before after
  before=$(grim - | md5sum)
  sleep 0.3
  after=$(grim - | md5sum)
  [ "$before" = "$after" ]
}
snap() { [ -z "$shots" ] || { wait_for 30 wayland_settled || true; grim "$shots/$1.png"; }; }
now() { date +%s%N; }
not_healthy() { ! healthy "$port"; }

# ---- The application before the tray --------------------------------------
port=$(free_port)
write_stale_agent "$port"
QT_QPA_PLATFORM=wayland QTWEBENGINE_CHROMIUM_FLAGS="--disable-gpu" \
  "$bundle/bin/vandril-companion" </dev/null >"$work/app.log" 2>&1 &
app=$!
pids+=($app)
started=$(now)

step "no tray yet: the first-run sheet first, the panel's window once \"Got It\" answers it"
wait_for 300 window_shown 'Welcome to Vandril' || fail "no first-run sheet"
window_shown 'Vandril Companion' && fail "the panel's window opened over the first-run sheet"
# At the sheet's bottom right, inside its 28-pixel padding.
read -r sx sy sw sh _ <<<"$(window 'Welcome to Vandril')"
click $((sx + sw - 28 - 20)) $((sy + sh - 28 - 12))
wait_for 50 window_gone 'Welcome to Vandril' || fail "\"Got It\" did not close the first-run sheet"
wait_for 100 window_shown 'Vandril Companion' || fail "no panel window without a tray"
wait_for 300 healthy "$port" || fail "the server did not answer on port $port"
item_registered && fail "an item registered with no watcher on the bus"
# The tray comes late on purpose: six seconds after the start is the case
# under test, not a wait for something to happen.
sleep "$(python3 -c "print(max(0, 6 - ($(now) - $started) / 1e9))")"

step "waybar starts 6 s after the application"
start_waybar
wait_for 100 host_registered || fail "waybar registered no StatusNotifierItem host"
host_at=$(now)
wait_for 50 item_registered || fail "the icon did not register within 5 s of the host"
registered_ms=$(( ($(now) - host_at) / 1000000 ))
wait_for 50 window_gone 'Vandril Companion' || fail "the fallback window stayed open with a tray"
closed_ms=$(( ($(now) - host_at) / 1000000 ))
[ "$registered_ms" -le 2000 ] || fail "the icon registered ${registered_ms} ms after the host, not within 2 s"
[ "$closed_ms" -le 2000 ] || fail "the fallback window closed ${closed_ms} ms after the host, not within 2 s"
echo "   item registered ${registered_ms} ms, fallback window closed ${closed_ms} ms after the host"

step "the item's state icon, tooltip and menu over D-Bus"
# The tooltip's title is what a bar shows and a screen reader reads; Qt
# fixes the item's Title to the application's name, so the state is there.
item_has ToolTip "string \"Vandril — Running on port $port\"" || { item_property ToolTip; fail "tooltip does not say running"; }
item_has Title 'string "Vandril"' || { item_property Title; fail "the item's title is not the application's name"; }
# The reply's first line names its serial: only the pixels are compared.
icon_pixels() { item_property IconPixmap | tail -n +2 | md5sum; }
running_icon=$(icon_pixels)
item_has IconPixmap 'array of bytes' || fail "no icon pixmap on the item"
# The theme has the state's symbolic icons, but waybar draws a named icon as
# it is, dark on its dark bar: here the item offers its pictures alone.
item_has IconName 'string ""' || { item_property IconName; fail "an icon name offered to a bar that does not tint it"; }
menu_path=$(item_property Menu | sed -n 's/.*object path "\(.*\)"/\1/p')
read -r item_service _ <<<"$(item)"
dbus-send --session --print-reply --dest="$item_service" "$menu_path" com.canonical.dbusmenu.GetLayout \
  int32:0 int32:-1 array:string: >"$work/menu.txt" || fail "no menu layout"
# The entries' labels in order, and the id of each.
labels=$(awk '/string "label"/ { getline; sub(/.*string "/, ""); sub(/"$/, ""); print }' "$work/menu.txt")
menu_id() {
  awk -v label="$1" '/int32 [0-9]+$/ { id = $2 } index($0, "string \"" label "\"") { print id; exit }' "$work/menu.txt"
}
[ "$(head -1 <<<"$labels")" = "Open Panel" ] || { echo "$labels"; fail "\"Open Panel\" does not head the menu"; }
[ "$(sed -n 2p <<<"$labels")" = "Running on port $port" ] || { echo "$labels"; fail "the state line is not second"; }
for label in "Open in Web Browser" "View Logs" "Stop Service" "Start at Login" "Check for Updates" "Quit"; do
  grep -qx "$label.*" <<<"$labels" || fail "the menu has no \"$label\""
done
# Arrow keys skip disabled entries: the state line is not one.
state_enabled=$(awk -v label="Running on port $port" '
    /int32 [0-9]+$/ { enabled = "true" }
    /string "enabled"/ { getline; enabled = ($0 ~ /boolean false/) ? "false" : "true" }
    index($0, "string \"" label "\"") { print enabled; exit }' "$work/menu.txt")
[ "$state_enabled" = true ] || fail "the menu's state line is disabled"
menu_click() {
  dbus-send --session --print-reply --dest="$item_service" "$menu_path" com.canonical.dbusmenu.Event \
    "int32:$1" string:clicked variant:int32:0 uint32:0 >/dev/null || fail "the menu took no click on entry $1"
}

step "the menu's Open Panel opens the one panel, and again leaves it open; the icon's click closes it"
open_panel=$(menu_id "Open Panel")
[ -n "$open_panel" ] || fail "no id for \"Open Panel\""
menu_click "$open_panel"
wait_for 50 window_shown 'Vandril Companion' || fail "\"Open Panel\" opened no panel"
menu_click "$open_panel"
panels() { swaymsg -t get_tree | grep -c '"name": "Vandril Companion"' || true; }
wait_for 30 panel_focused || fail "the panel opened from the menu is not focused"
[ "$(panels)" = 1 ] || fail "\"Open Panel\" twice made $(panels) panels"
click 1003 15
wait_for 30 window_gone 'Vandril Companion' || fail "a click on the icon left the panel from the menu open"

step "a click on the icon opens the panel, focused, and it takes a typed port"
# The tray is the bar's only module: the icon is its last one, at the right end.
click 1003 15
wait_for 50 window_shown 'Vandril Companion' || fail "a click on the tray icon opened no panel"
wait_for 30 panel_focused || fail "the panel is not focused"
snap wayland-panel
read -r wx wy ww _ _ <<<"$(window 'Vandril Companion')"
# The port field: the right end of the panel's third row, below the header
# (75 px) and "Open in Web Browser".
new_port=$(free_port)
click $((wx + ww - 46)) $((wy + 137))
# One virtual keyboard for all the keys, given time to reach the panel.
wtype -s 500 -M ctrl -k a -m ctrl "$new_port" -k Return
wait_for 300 healthy "$new_port" || fail "typing port $new_port in the panel did not move the server"
port=$new_port
wait_for 30 item_has ToolTip "Running on port $port" || fail "tooltip does not follow the new port"

step "a second click closes the panel; the tray goes, the window comes back; it comes again, the window goes"
click 1003 15
wait_for 30 window_gone 'Vandril Companion' || fail "a second click on the icon left the panel open"
kill "$waybar"; wait "$waybar" 2>/dev/null || true
wait_for 100 window_shown 'Vandril Companion' || fail "the window did not come back when the tray went"
start_waybar
wait_for 100 host_registered || fail "waybar started again registered no host"
wait_for 30 item_registered || fail "the icon did not register with the restarted tray"
wait_for 30 window_gone 'Vandril Companion' || fail "the window stayed open with the restarted tray"

step "the server stopped behind the application's back: a notice with two actions"
"$bundle/Contents/Helpers/launchctl" bootout "gui/$(id -u)/com.vandril.app"
wait_for 100 not_healthy || fail "bootout did not stop the server"
notified() { grep -q 'string "Vandril server stopped"' "$work/notify.log"; }
wait_for 100 notified || fail "no Notify call for the stop"
awk '/member=Notify/ {n++} n == 1' "$work/notify.log" >"$work/notice.txt"
for expected in 'string "Vandril"' 'string "com.vandril.app"' 'Open the panel to start it again, or view the logs' \
                'string "default"' 'string "Open Panel"' 'string "view-logs"' 'string "View Logs"' \
                'string "desktop-entry"' 'int32 -1'; do
  grep -qF "$expected" "$work/notice.txt" || { cat "$work/notice.txt"; fail "the notice lacks $expected"; }
done
stopped_icon=$(icon_pixels)
[ "$stopped_icon" != "$running_icon" ] || fail "the icon looks the same running and stopped"
item_has ToolTip 'string "Vandril — Stopped"' || { item_property ToolTip; fail "tooltip does not say stopped"; }
snap wayland-notification

step "View Logs on the notice opens the log window"
dunstctl context
wait_for 100 window_shown 'Vandril Logs' || fail "View Logs on the notice opened no log window"

echo "PASS: icon registered ${registered_ms} ms after a tray started 6 s late (fallback window closed" \
     "${closed_ms} ms after), state icon, tooltip and menu over D-Bus, panel opened by a click and moved" \
     "the server to port $port, window back without the tray, notice with app icon and two actions," \
     "View Logs opened the log window"
