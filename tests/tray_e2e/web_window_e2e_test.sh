#!/usr/bin/env bash
# The web-app window with pages of its own on loopback, as a person uses it:
# a download as a link, as a data: URL and as a blob: each go through the
# save dialog into ~/Downloads with their names and bytes, and nothing
# reaches the desktop's opener; the window's title follows the page; a
# window.open to the same server and an about:blank popup sent there become
# app windows; closing a page with unsaved work, and quitting with it open,
# asks ("Leave page?"), and its answer decides both ways; the tray menu's "Open Vandril" and a second start bring the
# window back. With VANDRIL_SCREENSHOTS=<folder> it leaves its screenshots there.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=e2e_lib.sh
. "$here/e2e_lib.sh" "$1"
shots=${VANDRIL_SCREENSHOTS:-$work/shots}
mkdir -p "$shots" "$work/bin"

# shellcheck source=web_e2e_lib.sh
. "$here/web_e2e_lib.sh"

# The id of the visible window whose title is exactly $1.
window_titled() {
  local id
  for id in $(xdotool search --onlyvisible --name "." 2>/dev/null); do
    [ "$(xdotool getwindowname "$id" 2>/dev/null)" = "$1" ] && { echo "$id"; return 0; }
  done
  return 1
}
titled() { window_titled "$1" >/dev/null; }
not_titled() { ! titled "$1"; }
saved_as() { [ -f "$HOME/Downloads/$1" ] && [ "$(cat "$HOME/Downloads/$1")" = "$2" ]; }
dialog() { xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1; }
dialog_shown() { [ -n "$(dialog "$1")" ]; }
dialog_gone() { ! dialog_shown "$1"; }
focused() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ]; }
answer() { # answer DIALOG-TITLE KEY
  local id; id=$(dialog "$1")
  xdotool windowfocus --sync "$id" 2>/dev/null || true
  wait_for 30 focused "$id" || true
  xdotool key "$2"
}
# The pages, and a service (the built-in server) for the window to run against.
pages=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.2", 0)); print(s.getsockname()[1])')
python3 "$here/web_window_pages.py" 127.0.0.2 "$pages" &
pids+=($!)
port=$(free_port)
write_stale_agent "$port"
# On 127.0.0.2: an address on 127.0.0.1 would be taken for the built-in
# server and follow its port.
conf=$HOME/.config/Vandril/Vandril.conf
mkdir -p "$(dirname "$conf")"
printf '[General]\nvandril.firstRunCompleted=true\nvandril.openWindowAtLaunch=true\nvandril.serverURL=%s\n' \
  "http://127.0.0.2:$pages" > "$conf"
devtools=$(free_port)
QTWEBENGINE_REMOTE_DEBUGGING=127.0.0.1:$devtools start_app
wait_for 400 healthy "$port" || fail "the service did not start"

step "the window's title follows the page"
wait_for 300 titled "Files — Vandril" \
  || fail "no window titled 'Files — Vandril' ($(for id in $(xdotool search --onlyvisible --name . 2>/dev/null); do xdotool getwindowname "$id"; done | tr '\n' '|'))"
main=$(window_titled "Files — Vandril")

step "three downloads, each through the save dialog, saved with their names and bytes"
first=1
for download in "link|sample.bin|data" "data|flows.json|{\"flows\": [1, 2, 3]}" "blob|notes.txt|notes from the page"; do
  IFS='|' read -r id name bytes <<<"$download"
  # With the keyboard, as a person would: the engine lets a page start one
  # download after another only on its user's gestures.
  page "document.getElementById('$id').focus()" >/dev/null
  xdotool windowfocus --sync "$main" 2>/dev/null || true
  xdotool key Return
  wait_for 150 dialog_shown "Save Download" || fail "$id: no save dialog"
  if [ "$first" = 1 ]; then snap download-dialog; first=0; fi
  answer "Save Download" Return
  wait_for 150 saved_as "$name" "$bytes" || fail "$id: $name not saved (Downloads: $(ls "$HOME/Downloads" 2>&1))"
done
snap download-saved
[ ! -s "$work/opened.txt" ] || fail "something reached the opener: $(cat "$work/opened.txt")"
grep -q "flows" "$work/app.log" && fail "the data: content reached the app's output"

step "window.open to the same server, and about:blank sent there, open app windows"
for id in same blank-same; do
  page "document.getElementById('$id').click()" >/dev/null
  wait_for 150 titled "Inside — Vandril" || fail "$id: no app window for the popup"
  python3 "$here/close_window.py" "$(window_titled "Inside — Vandril")"
  wait_for 100 not_titled "Inside — Vandril" || fail "$id: the popup did not close"
done
[ ! -s "$work/opened.txt" ] || fail "a popup reached the opener: $(cat "$work/opened.txt")"

step "closing with unsaved work asks; Cancel keeps the window, OK closes it"
page "location.href = '/unsaved'" >/dev/null
wait_for 100 titled "Unsaved — Vandril" || fail "the unsaved page did not open"
main=$(window_titled "Unsaved — Vandril")
page "document.getElementById('edit').focus()" >/dev/null
xdotool windowfocus --sync "$main" 2>/dev/null || true
xdotool type --delay 30 "draft"
prompt="Leave page"
python3 "$here/close_window.py" "$main"
wait_for 100 dialog_shown "$prompt" || fail "closing did not ask"
snap close-prompt
answer "$prompt" Escape
wait_for 100 dialog_gone "$prompt" || fail "Escape did not answer the prompt"
titled "Unsaved — Vandril" || fail "Cancel closed the window"
python3 "$here/close_window.py" "$main"
wait_for 100 dialog_shown "$prompt" || fail "closing did not ask the second time"
answer "$prompt" Return
wait_for 100 not_titled "Unsaved — Vandril" || fail "OK did not close the window"

step "the tray menu's Open Vandril brings the window back"
open_tray_menu
snap tray-menu-open-vandril
# "Open Panel", the state line, then "Open Vandril": the keys reach each.
xdotool key Down Down Down Return
wait_for 200 titled "Files — Vandril" || fail "Open Vandril did not open the window"

step "a second start brings the open window forward; after closing, opens it"
QT_QPA_PLATFORM=xcb "$bundle/bin/vandril-companion" </dev/null >"$work/second.log" 2>&1 || fail "the second start failed"
[ "$(xdotool search --onlyvisible --name '— Vandril$' 2>/dev/null | wc -l)" -eq 1 ] || fail "a second window was made"
python3 "$here/close_window.py" "$(window_titled "Files — Vandril")"
wait_for 100 not_titled "Files — Vandril" || fail "the window did not close"
QT_QPA_PLATFORM=xcb "$bundle/bin/vandril-companion" </dev/null >"$work/second.log" 2>&1 || fail "the second start failed"
wait_for 200 titled "Files — Vandril" || fail "a second start did not open the window"

step "window.open('') goes nowhere"
page "document.getElementById('blank').click()" >/dev/null
# A link to another site after it: once that has reached the opener, so
# would anything the empty window.open sent there before it.
page "location.href = 'https://example.com/after-blank'" >/dev/null
wait_for 100 grep -qxF "https://example.com/after-blank" "$work/opened.txt" || fail "the marker never reached the opener"
[ "$(cat "$work/opened.txt")" = "https://example.com/after-blank" ] \
  || fail "something reached the opener: $(cat "$work/opened.txt")"
: > "$work/opened.txt"

step "quitting from the tray menu with unsaved work asks too; Cancel keeps the app running"
page "location.href = '/unsaved'" >/dev/null
wait_for 100 titled "Unsaved — Vandril" || fail "the unsaved page did not open ($(curl -s "http://127.0.0.1:$devtools/json" | grep '"url"' | tr -d ' \n'); $(for id in $(xdotool search --onlyvisible --name . 2>/dev/null); do xdotool getwindowname "$id"; done | tr '\n' '|'))"
main=$(window_titled "Unsaved — Vandril")
page "document.getElementById('edit').focus()" >/dev/null
xdotool windowfocus --sync "$main" 2>/dev/null || true
xdotool type --delay 30 "draft"
tray_quit() {
  open_tray_menu
  # Quit is the menu's last entry.
  xdotool key Up Return
}
app_running() { kill -0 "$app" 2>/dev/null; }
app_gone() { ! app_running; }
tray_quit
wait_for 100 dialog_shown "$prompt" || fail "quitting did not ask"
answer "$prompt" Escape
wait_for 100 dialog_gone "$prompt" || fail "Escape did not answer the prompt"
app_running || fail "Cancel did not keep the app running"
titled "Unsaved — Vandril" || fail "Cancel closed the window"
tray_quit
wait_for 100 dialog_shown "$prompt" || fail "quitting did not ask the second time"
answer "$prompt" Return
wait_for 100 app_gone || fail "OK did not quit the app"
wait "$app" 2>/dev/null || true; app=""
echo "PASS: downloads, closing and quitting with unsaved work, popups, title, reopening"
