#!/usr/bin/env bash
# The web-app window as a new user meets it: the first launch installs the
# server, opens the window on the server's page with the "Vandril is running"
# sheet on top, and Return closes the sheet; links that stay on the server
# stay, other sites and mail reach the desktop (a recording xdg-open) while
# the page stays; stopping the service shows the stopped overlay and Return starts it
# again; a second launch shows no sheet. The window lives in a process of
# its own: the tray process maps no web engine, a kill -9 of the window's
# process leaves the tray icon and panel working and the next start opens a
# fresh window, and closing the window ends its process. Another program on [::1] at the
# server's port is never shown. A second fresh user whose server
# does not answer for 30 s gets "Vandril didn't respond in time".
# With VANDRIL_SCREENSHOTS=<folder> it leaves its screenshots there.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=e2e_lib.sh
. "$here/e2e_lib.sh" "$1"
shots=${VANDRIL_SCREENSHOTS:-$work/shots}
mkdir -p "$shots" "$work/bin"
launchctl=$bundle/Contents/Helpers/launchctl

# shellcheck source=web_e2e_lib.sh
. "$here/web_e2e_lib.sh"

# Visible top-level windows of the app titled "Vandril", as "width id" lines.
app_windows() {
  for id in $(xdotool search --onlyvisible --name '^Vandril$' 2>/dev/null); do
    echo "$(xwininfo -id "$id" | awk '/Width:/ {print $2}') $id"
  done
}
# The sheet is titled apart from the window it is on.
sheet_shown() { [ -n "$(xdotool search --onlyvisible --name '^Welcome to Vandril$' 2>/dev/null)" ]; }
no_sheet() { ! sheet_shown; }
window_shown() { app_windows | awk '$1 >= 720' | grep -q .; }
page_is() { [ "$(page location.href)" = "$1" ]; }
not_healthy() { ! healthy "$port"; }

# A fresh user: an empty home whose LaunchAgent names a free port and a
# server that is gone, so the launch installs the built-in one on that port.
new_user() {
  export HOME=$work/$1 VANDRIL_LAUNCHD_STATE_DIR=$work/$1-state
  agent=$HOME/.local/share/LaunchAgents/com.vandril.app.plist
  port=$(free_port)
  write_stale_agent "$port"
  data="$HOME/.local/share/Vandril"
}

launch() {
  devtools=$(free_port)
  QTWEBENGINE_REMOTE_DEBUGGING=127.0.0.1:$devtools start_app
}

# The window's process, a child of the app.
window_pid() { pgrep -P "$app" -f "Contents/Helpers/vandril-web-window" | head -1; }
gone() { ! kill -0 "$1" 2>/dev/null; }

quit_app() {
  kill "$app"; wait "$app" 2>/dev/null || true; app=""
}

# ---- First launch --------------------------------------------------------
new_user first
# Another user's program on the IPv6 loopback at the server's port: the
# window must not take it for the server.
mkdir -p "$work/impostor"
echo '<html><title>impostor</title><body>impostor page</body></html>' > "$work/impostor/index.html"
python3 -m http.server --bind ::1 --directory "$work/impostor" "$port" >/dev/null 2>&1 &
pids+=($!)
launch
home="http://127.0.0.1:$port/"
step "first launch installs the server and opens the window on its page"
wait_for 400 healthy "$port" || fail "the server did not answer on port $port"
wait_for 300 window_shown || fail "no web-app window"
wait_for 300 page_is "$home" || fail "the window does not show $home (shows '$(page location.href)')"
wait_for 400 sheet_shown || fail "no first-run sheet"
grep -q "sandbox is off" "$work/app.log" || fail "running as root, the app did not say the sandbox is off"
case "$(page document.title)" in *impostor*) fail "the window shows the program on [::1]:$port" ;; esac
snap first-run-running
step "Return closes the sheet"
xdotool key Return
wait_for 100 no_sheet || fail "Return did not close the sheet"

step "the window has a process of its own; the tray process maps no web engine"
window=$(window_pid)
[ -n "$window" ] || fail "no window process under the app"
! grep -q "libQt6WebEngine" "/proc/$app/maps" || fail "the tray process maps the web engine"
grep -q "libQt6WebEngineCore" "/proc/$window/maps" || fail "the window process has no web engine"

step "a same-origin link and a form stay inside"
page "document.getElementById('about').click()" >/dev/null
wait_for 100 page_is "${home}about" || fail "the same-origin link left the window"
page "location.href='/'" >/dev/null
wait_for 100 page_is "$home" || fail "could not go back to the start page"
page "document.getElementById('search').requestSubmit()" >/dev/null
wait_for 100 page_is "${home}about?q=logs" || fail "the form did not stay inside"
page "location.href='/'" >/dev/null
wait_for 100 page_is "$home" || fail "could not go back to the start page"
[ ! -s "$work/opened.txt" ] || fail "something went to the desktop: $(cat "$work/opened.txt")"
snap web-app-window

# New windows on the server and downloads stay with the app: see
# web_window_e2e_test.sh.
step "other origins and mail go to the desktop; the page stays"
for link in "external https://example.com/" "mail mailto:support@example.com"; do
  set -- $link
  : > "$work/opened.txt"
  page "document.getElementById('$1').click()" >/dev/null
  wait_for 100 grep -qxF "$2" "$work/opened.txt" || fail "$1: expected $2 at the desktop, got '$(cat "$work/opened.txt")'"
  # Handing the address to the desktop is how the window refuses to go
  # there: by now the page has stayed or moved for good.
  page_is "$home" || fail "$1: the page moved to $(page location.href)"
done
[ "$(xdotool search --onlyvisible --name '.' 2>/dev/null | while read -r id; do xwininfo -id "$id" | grep -q 'Width: 1180' && echo x; done | wc -l)" -le 1 ] \
  || fail "a second window was opened"

step "stopping the service shows the stopped overlay; Return starts it again"
stopped_before=$(overlay_count "Vandril is stopped")
"$launchctl" bootout "gui/$(id -u)/com.vandril.app" >/dev/null 2>&1 || fail "bootout failed"
wait_for 200 not_healthy || fail "the server did not stop"
wait_for 200 overlay_shown_since "Vandril is stopped" "$stopped_before" || fail "no stopped overlay"
snap overlay-stopped
xdotool key Return

wait_for 400 healthy "$port" || fail "Start Service did not start the server"
wait_for 300 page_is "$home" || fail "the page did not come back"

step "kill -9 of the window's process: the tray icon and panel stay, the next start opens a fresh window"
window=$(window_pid)
kill -9 "$window"
# Gone once the tray process has collected it, which is where it learns of the crash.
wait_for 100 gone "$window" || fail "the window process did not go"
kill -0 "$app" 2>/dev/null || fail "the tray process went with its window"
icon_docked || fail "the tray icon went with the window"
icon=$(tray_icon_geometry)
[ -n "$icon" ] || fail "no tray icon geometry"
read -r w h x y < <(echo "$icon" | sed -E 's/^([0-9]+)x([0-9]+)\+[-0-9]+\+[-0-9]+ +\+([0-9]+)\+([0-9]+)$/\1 \2 \3 \4/')
xdotool mousemove $((x + w / 2)) $((y + h / 2)) click 1
wait_for 50 panel_shown || fail "the panel did not open from the tray icon after the crash"
panel_hidden() { ! panel_shown; }
xdotool mousemove $((x + w / 2)) $((y + h / 2)) click 1
wait_for 50 panel_hidden || fail "a second click did not close the panel"
QT_QPA_PLATFORM=xcb timeout 20 "$bundle/bin/vandril-companion" </dev/null >"$work/second.log" 2>&1 || fail "the second start failed"
wait_for 300 window_shown || fail "no fresh window after the crash"
fresh=$(window_pid)
[ -n "$fresh" ] && [ "$fresh" != "$window" ] || fail "no fresh window process after the crash"
wait_for 300 page_is "$home" || fail "the fresh window does not show $home"

step "closing the window ends its process"
python3 "$here/close_window.py" "$(app_windows | awk '$1 >= 720 {print $2; exit}')"
wait_for 100 gone "$fresh" || fail "the window process outlived its window"
kill -0 "$app" 2>/dev/null || fail "closing the window ended the app"

step "an unreachable server address: the overlay says so after the retries"
quit_app
conf=$HOME/.config/Vandril/Vandril.conf
grep -q firstRunCompleted=true "$conf" || fail "first run not recorded in $conf"
sed -i "/^vandril.serverURL=/d; /^vandril.openWindowAtLaunch=/d" "$conf"
printf 'vandril.serverURL=http://vandril.invalid:%s\nvandril.openWindowAtLaunch=true\n' "$port" >> "$conf"
launch
wait_for 300 window_shown || fail "openWindowAtLaunch: no window on the second launch"
# The overlay comes after the page's retries, long after a sheet would have.
wait_for 900 overlay_shown_since "Can't reach Vandril" 0 || fail "no overlay for the unreachable server"
no_sheet || fail "the second launch showed the sheet again"
snap overlay-unreachable
quit_app

# ---- A server that does not answer within 30 s ----------------------------
"$launchctl" bootout "gui/$(id -u)/com.vandril.app" >/dev/null 2>&1 || true
new_user second
mkdir -p "$data/demo-server"
echo '{"delayMs": 40000}' > "$data/demo-server/faults.json"
launched=$(date +%s)
launch
step "a silent server: the sheet says it did not respond in time"
wait_for 300 window_shown || fail "no web-app window"
wait_for 600 sheet_shown || fail "no first-run sheet after the wait"
waited=$(( $(date +%s) - launched ))
[ "$waited" -ge 30 ] || fail "the sheet came after ${waited} s, before the 30-second wait was over"
snap first-run-no-response
rm -f "$data/demo-server/faults.json"
xdotool key Return
wait_for 100 no_sheet || fail "Return did not close the sheet"
quit_app
echo "PASS: web-app window, its links, overlays and first-run sheet"
