# Shared by the end-to-end scripts: a fresh home folder, a virtual display of
# its own, cleanup of everything started, and waiting helpers.
# Sets: bundle work pids agent display (and app, tray_host once started).
# A caller whose bundle does not exist yet passes "" and sets bundle later.
bundle=$1
work=$(mktemp -d)
pids=()
export HOME=$work/home VANDRIL_LAUNCHD_STATE_DIR=$work/state
# A fresh session: every XDG folder takes its fallback under the new home.
unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_STATE_HOME
agent=$HOME/.local/share/LaunchAgents/com.vandril.app.plist
# A runtime folder of its own: the one-instance lock and socket live there.
export XDG_RUNTIME_DIR=$work/run
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

cleanup() {
  set +e
  [ -x "$bundle/Contents/Helpers/launchctl" ] \
    && "$bundle/Contents/Helpers/launchctl" bootout "gui/$(id -u)/com.vandril.app" >/dev/null 2>&1
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "FAIL: $*"; [ -f "$work/app.log" ] && sed 's/^/app: /' "$work/app.log"; exit 1; }

# A screen of 1024x600 unless `screen` says otherwise.
start_display() {
  # A display number picked at random, not the lowest free one: a server
  # another test is just ending removes its socket after its lock, and so
  # took away the socket of a new server that had reused its number. Xvfb
  # writes the number once it is ready, and refuses one that is taken.
  local xvfb
  for _ in $(seq 10); do
    : >"$work/display.number"
    Xvfb ":$((RANDOM % 900 + 100))" -displayfd 3 -screen 0 "${screen:-1024x600}x24" -nolisten tcp \
      3>"$work/display.number" </dev/null >/dev/null 2>&1 &
    xvfb=$!
    for _ in $(seq 100); do
      [ -s "$work/display.number" ] && break
      kill -0 "$xvfb" 2>/dev/null || break
      sleep 0.1
    done
    [ -s "$work/display.number" ] && break
    kill "$xvfb" 2>/dev/null || true
    wait "$xvfb" 2>/dev/null || true
  done
  pids+=($xvfb)
  [ -s "$work/display.number" ] || fail "virtual display did not start"
  display=":$(head -n 1 "$work/display.number")"
  export DISPLAY=$display
  for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
  xdpyinfo >/dev/null 2>&1 || fail "virtual display did not start"
}

# Starts trayer, leaves its pid in tray_host, and returns once its panel is
# on the screen.
tray_panel_shown() { xwininfo -root -tree | grep -q '"panel": ("panel" "trayer")'; }
start_tray_host() {
  trayer --edge top --align right --widthtype request --height 24 --transparent false </dev/null >/dev/null 2>&1 &
  tray_host=$!
  pids+=($tray_host)
  wait_for 300 tray_panel_shown \
    || fail "the tray host showed no panel ($(kill -0 "$tray_host" 2>/dev/null && echo running || echo gone))"
}

healthy() {
  python3 - "$1" <<'PY'
import sys, urllib.request
try:
    urllib.request.urlopen("http://127.0.0.1:%s/api/v1/health" % sys.argv[1], timeout=2)
except Exception:
    sys.exit(1)
PY
}

# wait_for TENTHS COMMAND...: true once COMMAND holds, polling every 0.1 s.
wait_for() {
  local tenths=$1; shift
  for _ in $(seq "$tenths"); do "$@" && return 0; sleep 0.1; done
  "$@"
}

# True once two looks at the screen 0.3 s apart find the same pixels:
# whatever was being drawn has been drawn (for screenshots).
screen_settled() {
  local before after
  before=$(xwd -root -silent | md5sum)
  sleep 0.3
  after=$(xwd -root -silent | md5sum)
  [ "$before" = "$after" ]
}

# The tray icon's place on the screen, as WxH+X+Y.
tray_icon_geometry() {
  xwininfo -root -tree | awk '/"panel": \("panel" "trayer"\)/ {on=1; next} on && match($0, /[0-9]+x[0-9]+\+[-0-9]+\+[-0-9]+ +\+[0-9]+\+[0-9]+/) {print substr($0, RSTART, RLENGTH); exit}'
}

# The tray icon's centre on the screen, as "X Y".
tray_icon_centre() {
  tray_icon_geometry | sed -E 's/^([0-9]+)x([0-9]+)\+[-0-9]+\+[-0-9]+ +\+([0-9]+)\+([0-9]+)$/\1 \2 \3 \4/' \
    | awk '{ print $3 + int($1 / 2), $4 + int($2 / 2) }'
}

# The application's visible windows; an open menu is one more.
app_window_count() { xdotool search --onlyvisible --classname '^vandril-companion$' 2>/dev/null | wc -l; }
more_app_windows_than() { [ "$(app_window_count)" -gt "$1" ]; }
# Opens the tray icon's menu with a right click and returns once it is on
# the screen.
open_tray_menu() {
  local before cx cy tries centre=""
  before=$(app_window_count)
  # The window tree is read again until it names the icon: a window that
  # goes while xwininfo walks the tree cuts its listing short, and an empty
  # answer must not end the test without a word.
  tray_icon_found() { centre=$(tray_icon_centre); [ -n "$centre" ]; }
  wait_for 50 tray_icon_found || fail "no tray icon"
  read -r cx cy <<<"$centre"
  xdotool mousemove "$cx" "$cy" click 3
  # Looked for twice a second, not ten times: right after typing into the web
  # window, a search of every window that often kept the menu from coming up
  # at all (seen here every time), while a slower look finds it at once.
  for tries in $(seq 10); do
    sleep 0.5
    more_app_windows_than "$before" && return 0
  done
  fail "the tray menu did not open"
}

# A session bus of the test's own, with the accessibility bus on it switched
# on, as a screen reader does; Qt registers with it once the application
# starts.
start_accessibility_bus() {
  dbus-daemon --session --nofork --nopidfile --print-address=3 3>"$work/bus.address" </dev/null >/dev/null 2>&1 &
  pids+=($!)
  wait_for 50 test -s "$work/bus.address" || fail "no session bus"
  DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$work/bus.address")
  export DBUS_SESSION_BUS_ADDRESS
  wait_for 100 accessibility_switched_on || fail "the accessibility bus could not be switched on"
  export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
}
# The display, the tray host and the accessibility bus of a test that reads
# the application as a screen reader does, through pyatspi (the system's
# Python module, in $python; the test is skipped without it).
start_accessible_session() {
  python=/usr/bin/python3
  $python -c 'import pyatspi' 2>/dev/null || { echo "SKIP: no pyatspi"; exit 77; }
  start_display
  start_tray_host
  start_accessibility_bus
}
accessibility_switched_on() {
  busctl --user set-property org.a11y.Bus /org/a11y/bus org.a11y.Status IsEnabled b true 2>/dev/null
}

# True while one of the application's windows whose size matches the
# extended regular expression $1 (as WxH) is on the screen, not merely
# listed: a hidden window may keep its X window, unmapped.
app_window_viewable() {
  local id
  for id in $(xwininfo -root -tree | grep -E "\"Vandril Companion\": \(\"vandril-companion\" \"Vandril\"\)  $1\+" | awk '{print $1}'); do
    xwininfo -id "$id" 2>/dev/null | grep -q 'Map State: IsViewable' && return 0
  done
  return 1
}

# The application's one window of a panel's size or more (the tray icon is
# another of the same name, but 22 pixels wide).
panel_shown() { app_window_viewable '[0-9]{3,}x[0-9]{3,}'; }

# The panel, apart from the web window and its sheet: a viewable window of
# the panel's width.
panel_open() { app_window_viewable '2[0-9][0-9]x[0-9]{3,}'; }

# The application's tray icon is a window inside the tray host's panel.
icon_docked() {
  # Lines indented deeper than the panel's are its descendants.
  xwininfo -root -tree | awk '
      { match($0, /^ */); depth = RLENGTH }
      inpanel && depth <= paneldepth { inpanel = 0 }
      inpanel && /vandril-companion/ { found = 1 }
      /"panel"/ { inpanel = 1; paneldepth = depth }
      END { exit !found }'
}

free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# A LaunchAgent on `port` whose program is gone: the launch reinstalls it for
# the built-in server and keeps the port.
write_stale_agent() {
  mkdir -p "$(dirname "$agent")"
  cat > "$agent" <<PLIST
<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict>
  <key>ProgramArguments</key><array><string>$work/gone/vandril</string></array>
  <key>EnvironmentVariables</key><dict><key>PORT</key><string>$1</string></dict>
</dict></plist>
PLIST
}

start_app() {
  QT_QPA_PLATFORM=xcb "$bundle/bin/vandril-companion" </dev/null >"$work/app.log" 2>&1 &
  app=$!
  pids+=($app)
}
