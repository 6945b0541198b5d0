#!/usr/bin/env bash
# A new user's headless GNOME Shell session, with the AppIndicator extension
# that Ubuntu ships (`appindicator`) or without it (`plain`): the item's
# registration with the shell's watcher, its menu, a click on the icon (the
# menu, "Open Panel" first, whose entry opens the panel), a double click and
# Activate at the icon, each panel in view, on top and with the keyboard;
# without a tray the first-run sheet first and the panel's window once it is
# answered; the notice when the server is killed reaching the shell's own
# notification service, and every window's app identity and place on the
# screen.
# usage: gnome_session_e2e_test.sh BUNDLE appindicator|plain
#
# Started as root, the session runs as nobody in network and mount
# namespaces of its own: an empty /run/systemd keeps the shell from looking
# for a logind that is not there. VANDRIL_SCREENSHOTS=<folder> keeps
# screenshots of the session there.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
variant=${2:-appindicator}
. "$here/desktop_lib.sh"
as_session_user "$0" "$1" "$variant"
. "$here/../tray_e2e/e2e_lib.sh" "$1"
shots=${VANDRIL_SCREENSHOTS:-}
fail() {
  echo "FAIL: $*"
  declare -F windows >/dev/null && { echo "windows:"; windows 2>/dev/null; }
  for log in app shell; do
    [ -f "$work/$log.log" ] && tail -25 "$work/$log.log" | sed "s/^/$log: /"
  done
  exit 1
}
export NO_AT_BRIDGE=1 GTK_A11Y=none
unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS XDG_SESSION_TYPE XDG_CURRENT_DESKTOP
started=$(date +%s%N)

# ---- The session -----------------------------------------------------------
start_buses
# GNOME 43 has no switch for its unsafe mode; this extension, the test's own,
# turns it on so that Eval and the Screenshot interface answer, and keeps the
# overview a session starts in from covering the windows.
unsafe=$HOME/.local/share/gnome-shell/extensions/unsafe-mode@vandril.test
mkdir -p "$unsafe"
cat >"$unsafe/metadata.json" <<'JSON'
{"uuid": "unsafe-mode@vandril.test", "name": "Unsafe mode for tests", "description": "Test only",
 "shell-version": ["43"]}
JSON
cat >"$unsafe/extension.js" <<'JS'
function init() {
    return {
        enable() {
            global.context.unsafe_mode = true;
            const Main = imports.ui.main;
            if (Main.layoutManager._startingUp) {
                Main.sessionMode.hasOverview = false;
                Main.layoutManager.connect('startup-complete', () => { Main.sessionMode.hasOverview = true; });
            }
        },
        disable() { global.context.unsafe_mode = false; },
    };
}
JS
extensions="'unsafe-mode@vandril.test'"
[ "$variant" = appindicator ] && extensions="$extensions, 'ubuntu-appindicators@ubuntu.com'"
# Settings in a key file of the home folder, not in a dconf of the machine.
export GSETTINGS_BACKEND=keyfile
gsettings set org.gnome.shell disable-user-extensions false
gsettings set org.gnome.shell enabled-extensions "[$extensions]"
gsettings set org.gnome.shell welcome-dialog-last-shown-version "'999'"
# Without a display manager the shell would put up a notice that it cannot lock.
gsettings set org.gnome.desktop.screensaver lock-enabled false
gsettings set org.gnome.desktop.lockdown disable-lock-screen true

install_app_files

gnome-shell --headless --wayland --no-x11 --virtual-monitor 1280x800 </dev/null >"$work/shell.log" 2>&1 &
pids+=($!)
eval_js() {
  gdbus call --session --dest org.gnome.Shell --object-path /org/gnome/Shell --method org.gnome.Shell.Eval "$1" \
    2>/dev/null | python3 -c '
import ast, json, sys
text = sys.stdin.read().strip()
value = ast.literal_eval(text[text.index(",") + 1:-1].strip())
try:
    value = json.loads(value)
except ValueError:
    pass
print(value if isinstance(value, str) else json.dumps(value))
sys.exit(0 if text.startswith("(true,") else 1)'
}
shell_answers() { [ "$(eval_js '!imports.ui.main.layoutManager._startingUp' 2>/dev/null)" = true ]; }
wait_for 300 shell_answers || fail "GNOME Shell did not start, or Eval does not answer"
WAYLAND_DISPLAY=$(cd "$XDG_RUNTIME_DIR" && compgen -G 'wayland-[0-9]' | head -1)
export WAYLAND_DISPLAY
shell_up_ms=$(( ($(date +%s%N) - started) / 1000000 ))

shot() {
  [ -n "$shots" ] || return 0
  gdbus call --session --dest org.gnome.Shell.Screenshot --object-path /org/gnome/Shell/Screenshot \
    --method org.gnome.Shell.Screenshot.ScreenshotArea "$@" false "$shots/$name.png" >/dev/null || true
}
# Windows of the session as JSON lines: title, app identity, frame.
windows() {
  eval_js 'global.get_window_actors().map(a => a.meta_window).filter(w => !w.is_override_redirect() && w.get_frame_rect().width > 0)
      .map(w => { const r = w.get_frame_rect();
        return JSON.stringify({title: w.get_title(), id: w.get_wm_class(), x: r.x, y: r.y, w: r.width, h: r.height}); })
      .join(String.fromCharCode(10))'
}
window_shown() { windows | grep -q "\"title\":\"$1\""; }
window_gone() { ! window_shown "$1"; }
work_area() {
  eval_js 'const a = global.display.get_workspace_manager().get_active_workspace().get_work_area_for_monitor(0);
      [a.x, a.y, a.width, a.height].join(" ")'
}
# The tray icon's place in the top bar, as "x y width height".
icon_js='Object.entries(imports.ui.main.panel.statusArea).filter(([k, v]) => k.startsWith("appindicator-")
    && v.get_stage() && v.visible).map(([k, v]) => v)[0]'
icon_box() {
  eval_js "const b = $icon_js; const [x, y] = b.get_transformed_position(); const [w, h] = b.get_transformed_size();
      [x, y, w, h].map(Math.round).join(' ')"
}
icon_shown() { [ -n "$(icon_box 2>/dev/null)" ]; }
# gdbus reads its arguments as GVariant text first, so the scripts given to
# eval_js spell no backslash escapes.
# A pointer of the shell's own, for clicks where a user would click: it
# moves there first, so that the bar sees it enter the icon, then clicks.
click() {
  eval_js "const C = imports.gi.Clutter; global.vandrilPointer ??= C.get_default_backend().get_default_seat()
      .create_virtual_device(C.InputDeviceType.POINTER_DEVICE);
      global.vandrilPointer.notify_absolute_motion(global.get_current_time() * 1000, $1, $2); true" >/dev/null
  eval_js "const C = imports.gi.Clutter; const t = global.get_current_time() * 1000;
      global.vandrilPointer.notify_button(t, C.BUTTON_PRIMARY, C.ButtonState.PRESSED);
      global.vandrilPointer.notify_button(t + 50, C.BUTTON_PRIMARY, C.ButtonState.RELEASED); true" >/dev/null
}
menu_open() { [ "$(eval_js "($icon_js).menu.isOpen")" = true ]; }
close_menus() { eval_js "($icon_js).menu.close(); true" >/dev/null || true; }
# Whether the panel's window lies within 150 px of the icon's box, in one
# look at the shell.
panel_near_icon() {
  [ "$(eval_js "const b = $icon_js; const [x, y] = b.get_transformed_position();
      const [w, h] = b.get_transformed_size();
      global.get_window_actors().map(a => a.meta_window).filter(m => m.get_title() == 'Vandril Companion')
        .some(m => { const r = m.get_frame_rect();
          return Math.max(x - (r.x + r.width), r.x - (x + w), y - (r.y + r.height), r.y - (y + h)) <= 150; })")" = true ]
}
panel_place() { windows | grep '"title":"Vandril Companion"' || echo "no panel window"; }
# The window with the keyboard, and the top one of the normal windows.
focused_title() { eval_js 'const w = global.display.focus_window; w ? w.get_title() : ""'; }
top_title() {
  eval_js 'const ws = global.display.sort_windows_by_stacking(global.get_window_actors().map(a => a.meta_window)
      .filter(w => !w.is_override_redirect() && w.showing_on_its_workspace())); ws.length ? ws[ws.length - 1].get_title() : ""'
}
raised_and_focused() { [ "$(focused_title)" = "$1" ] && [ "$(top_title)" = "$1" ]; }
# Whether the window titled $1 lies inside the work area.
inside_work_area() {
  local line; line=$(windows | grep -F "\"title\":\"$1\"" | head -1)
  [ -n "$line" ] || return 1
  read -r ax ay aw ah <<<"$(work_area)"
  window_inside "$line" "$ax" "$ay" "$aw" "$ah"
}
# The shell's frame of the window titled $1, as "x y width height".
frame_of() {
  windows | grep -F "\"title\":\"$1\"" | head -1 | python3 -c '
import json, sys
w = json.loads(sys.stdin.read()); print(w["x"], w["y"], w["w"], w["h"])'
}
# GNOME draws no title bars for Wayland clients, and Qt 6.4's own shows
# minimise and maximise whatever the window allows and cuts a title the
# width leaves no room for (a centred title between a 35-pixel icon side and
# 77 pixels of buttons). The panel (248 pixels wide) and the sheet (380) draw
# a 1-pixel border of their own instead, which the shell's frame shows.
own_frame() { local x y w h; read -r x y w h <<<"$(frame_of "$1")"; [ "$w" = $(($2 + 2)) ]; }
title_fits() {
  local x y w h title_width
  read -r x y w h <<<"$(frame_of "$1")"
  title_width=$(eval_js "const t = new imports.gi.Clutter.Text({text: '$1', font_name: 'Sans 14px'});
      Math.ceil(t.get_preferred_width(-1)[1])")
  own_frame "$1" "$2" || [ "$w" -ge $((title_width + 154)) ]
}
# A panel opened from the tray on Wayland: no client may place its own
# window there, so the shell puts it; it must be in view, on top and have
# the keyboard.
panel_in_view() {
  inside_work_area 'Vandril Companion' || fail "the panel lies outside the work area: $(panel_place)"
  title_fits 'Vandril Companion' 248 \
    || fail "the panel's window has the toolkit's title bar, its title cut and a maximise button: $(panel_place)"
  wait_for 30 raised_and_focused 'Vandril Companion' \
    || fail "the panel is not on top with the keyboard (top: \"$(top_title)\", focus: \"$(focused_title)\")"
}
# The shell's own entries of the item's menu, "label x y width height" a line.
shell_menu_items() {
  eval_js "($icon_js).menu._getMenuItems().filter(i => i.label && i.visible).map(i => {
      const [x, y] = i.get_transformed_position(); const [w, h] = i.get_transformed_size();
      return [i.label.get_text(), ...[x, y, w, h].map(Math.round)].join(' '); }).join(String.fromCharCode(10))"
}
# A double click where a user would double-click: two presses within the
# double-click time, at one place.
double_click() {
  click "$1" "$2"
  eval_js "const C = imports.gi.Clutter; const t = global.get_current_time() * 1000 + 100000;
      global.vandrilPointer.notify_button(t, C.BUTTON_PRIMARY, C.ButtonState.PRESSED);
      global.vandrilPointer.notify_button(t + 50, C.BUTTON_PRIMARY, C.ButtonState.RELEASED); true" >/dev/null
}
hide_panel() {
  eval_js 'global.get_window_actors().map(a => a.meta_window).filter(w => w.get_title() == "Vandril Companion")
      .forEach(w => w.delete(global.get_current_time())); true' >/dev/null
  wait_for 50 window_gone 'Vandril Companion' || true
}

# ---- The application -------------------------------------------------------
# As the display manager starts a GNOME session's applications.
XDG_CURRENT_DESKTOP=GNOME XDG_SESSION_TYPE=wayland start_app_on wayland

if [ "$variant" = appindicator ]; then
  step "the icon registers with the extension's watcher and shows in the top bar"
  wait_for 100 item_registered || fail "no StatusNotifierItem registered with the watcher"
  wait_for 100 icon_shown || fail "the extension shows no icon for the item"
  read -r ix iy iw ih <<<"$(icon_box)"
  echo "   icon at $ix,$iy ${iw}x${ih}"
  entries=$(menu_entries)
  for label in "Open in Web Browser" "View Logs" "Service" "Start at Login" "Check for Updates" "Quit"; do
    grep -q " .*$label" <<<"$entries" || { echo "$entries"; fail "the menu has no \"$label\""; }
  done
  # GNOME's extension opens the menu on a single click whenever the item
  # has one, and calls Activate only on a double click: the menu's first
  # entry is the way to the panel.
  [ "$(menu_entries | head -1 | cut -d' ' -f2-)" = "Open Panel" ] \
    || { echo "$entries"; fail "the menu's first entry is not \"Open Panel\""; }

  step "a click on the icon: the menu, \"Open Panel\" first; that entry opens the panel"
  click $((ix + iw / 2)) $((iy + ih / 2))
  wait_for 20 menu_open || fail "a click on the icon opened no menu"
  name=gnome-appindicator-menu shot 780 0 500 420
  read -r first_label mx my mw mh <<<"$(shell_menu_items | head -1 | sed 's/^Open Panel /Open_Panel /')"
  [ "$first_label" = Open_Panel ] || { shell_menu_items; fail "the shell's menu does not begin with \"Open Panel\""; }
  click $((mx + mw / 2)) $((my + mh / 2))
  wait_for 50 window_shown 'Vandril Companion' || fail "the menu's \"Open Panel\" opened no panel"
  panel_in_view
  echo "   panel: $(panel_place)"
  expect "the menu's \"Open Panel\" opens the panel near the icon" wait_for 10 panel_near_icon
  # Where a tray pop-up could open the panel on a single click, it would
  # have to give up its menu; the extension opens the menu whenever there
  # is one.
  expect "a single click on the icon opens the panel" false
  close_menus; hide_panel

  step "a double click on the icon opens the panel"
  double_click $((ix + iw / 2)) $((iy + ih / 2))
  wait_for 50 window_shown 'Vandril Companion' || fail "a double click on the icon opened no panel"
  close_menus
  panel_in_view
  expect "a double click opens the panel near the icon" wait_for 10 panel_near_icon
  hide_panel

  step "Activate at the icon"
  item_call Activate int32:$((ix + iw / 2)) int32:$((iy + ih)) >/dev/null || fail "Activate was refused"
  wait_for 50 window_shown 'Vandril Companion' || fail "Activate opened no panel"
  panel_in_view
  expect "Activate(x, y) opens the panel near the icon" wait_for 10 panel_near_icon
  echo "   panel: $(panel_place)"
  expect "the panel's window has app id com.vandril.app" grep -q '"id":"com.vandril.app"' <<<"$(panel_place)"
  name=gnome-appindicator-panel shot 0 0 1280 800
  hide_panel
else
  step "no tray: the first-run sheet first, with the keyboard; the panel's window waits for its answer"
  wait_for 300 window_shown 'Welcome to Vandril' || fail "no first-run sheet"
  item_registered && fail "an item registered though the shell has no watcher"
  wait_for 50 raised_and_focused 'Welcome to Vandril' \
    || fail "the sheet is not on top with the keyboard (top: \"$(top_title)\", focus: \"$(focused_title)\")"
  # The panel's window follows a 3 s grace for a tray, long past by now.
  window_shown 'Vandril Companion' && fail "the panel's window opened while the first-run sheet was up"
fi

step "every window belongs to the application and lies inside the screen"
# Windows still being mapped have no place yet: the web window and the
# first-run sheet on it are awaited.
wait_for 100 first_run_windows_open windows || fail "the web window and its first-run sheet did not both open"
own_frame 'Welcome to Vandril' 380 \
  || fail "the first-run sheet has the toolkit's title bar, with minimise and maximise: $(frame_of 'Welcome to Vandril')"
# No Wayland client can place its windows, and GNOME 43 centres only the
# dialogs of clients that speak its own protocol.
sheet_centred() {
  local sx sy sw sh wx wy ww wh
  read -r sx sy sw sh <<<"$(frame_of 'Welcome to Vandril')"
  read -r wx wy ww wh <<<"$(windows | grep -E '"title":"([^"]* — )?Vandril"' | head -1 | python3 -c '
import json, sys
w = json.loads(sys.stdin.read()); print(w["x"], w["y"], w["w"], w["h"])')"
  [ $(( (sx + sw / 2) - (wx + ww / 2) )) -le 40 ] && [ $(( (wx + ww / 2) - (sx + sw / 2) )) -le 40 ] &&
    [ $(( (sy + sh / 2) - (wy + wh / 2) )) -le 40 ] && [ $(( (wy + wh / 2) - (sy + sh / 2) )) -le 40 ]
}
expect "the first-run sheet is centred on its window" sheet_centred
read -r ax ay aw ah <<<"$(work_area)"
windows >"$work/windows.json"
cat "$work/windows.json"
while read -r line; do
  [ -n "$line" ] || continue
  title=$(window_field "$line" title)
  expect "window \"$title\" has app id com.vandril.app" test "$(window_field "$line" id)" = com.vandril.app
  window_inside "$line" "$ax" "$ay" "$aw" "$ah" || fail "window \"$title\" lies outside the work area $ax,$ay ${aw}x${ah}: $line"
done <"$work/windows.json"

if [ "$variant" = plain ]; then
  step "\"Got It\" answers the sheet; then the panel's window opens, on top, with the keyboard"
  # At the sheet's bottom right, inside its 28-pixel padding and 1-pixel
  # border. (Return from the shell's virtual keyboard reaches the sheet
  # here only while XDG_CURRENT_DESKTOP is unset.)
  read -r sx sy sw sh <<<"$(frame_of 'Welcome to Vandril')"
  click $((sx + sw - 29 - 20)) $((sy + sh - 29 - 12))
  wait_for 50 window_gone 'Welcome to Vandril' || fail "\"Got It\" did not close the first-run sheet"
  wait_for 50 window_shown 'Vandril Companion' || fail "no panel window after the sheet was answered"
  panel_in_view
  echo "   panel: $(panel_place)"
fi

step "the server killed: the shell's own notification service shows the notice with the app's icon"
server_name=$(gdbus call --session --dest org.freedesktop.Notifications --object-path /org/freedesktop/Notifications \
  --method org.freedesktop.Notifications.GetServerInformation)
grep -q "'GNOME Shell'\|'gnome-shell'" <<<"$server_name" || fail "the notification service is not the shell's: $server_name"
# The shell's own notices of a session without a display manager go first.
eval_js 'imports.ui.main.messageTray.getSources().forEach(s => s.destroy()); true' >/dev/null
server=$(server_pid "$port")
[ -n "$server" ] || fail "no process listens on port $port"
kill -9 "$server"
wait_for 100 notified "Vandril server stopped" || fail "no Notify call after the server was killed"
first_notice_has_icon || { cat "$work/notice.txt"; fail "the notice carries no icon"; }
notice_js='imports.ui.main.messageTray.getSources().flatMap(s => s.notifications)
    .filter(n => n.title == "Vandril server stopped")[0]'
notice_shown() { [ "$(eval_js "!!($notice_js)")" = true ]; }
wait_for 50 notice_shown || fail "the shell shows no notice \"Vandril server stopped\""
# The banner has slid in (the tray's state 2 is "shown").
banner_shown() { [ "$(eval_js 'imports.ui.main.messageTray._notificationState')" = 2 ]; }
wait_for 50 banner_shown || true
name=gnome-$variant-notification shot 340 0 600 160
notice_icon=$(eval_js "const n = $notice_js; const i = n.gicon || n.source.icon; i ? i.to_string() : ''")
echo "   the shell's notice icon: $notice_icon"
[ -n "$notice_icon" ] || fail "the shell's notice has no icon"
[ "$variant" = appindicator ] && hide_panel
eval_js "($notice_js).activate(); true" >/dev/null
wait_for 50 window_shown 'Vandril Companion' || fail "the notice's action opened no panel"

echo "PASS: GNOME Shell ($variant) up in ${shell_up_ms} ms; item, menu, windows inside the screen," \
     "notice with icon ($notice_icon) in the shell, its action opened the panel"
report_unmet
