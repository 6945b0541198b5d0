#!/usr/bin/env bash
# A first launch on a fresh home folder: the application shows its tray icon
# in the tray host, installs the built-in server as a service without a click,
# and the server answers its health endpoint. A second start opens the
# first one's panel and exits. Quitting leaves the service running; the test
# removes it at the end.
set -euo pipefail
bundle=$1
work=$(mktemp -d)
pids=()
export HOME=$work/home VANDRIL_LAUNCHD_STATE_DIR=$work/state
# A fresh session: every XDG folder takes its fallback under the new home.
unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_STATE_HOME
agent=$HOME/.local/share/LaunchAgents/com.vandril.app.plist
# A runtime folder of its own: the one-instance lock and socket live there.
export XDG_RUNTIME_DIR=$work/run
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

cleanup() {
  set +e
  "$bundle/Contents/Helpers/launchctl" bootout "gui/$(id -u)/com.vandril.app" >/dev/null 2>&1
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "FAIL: $*"; [ -f "$work/app.log" ] && sed 's/^/app: /' "$work/app.log"; exit 1; }

# A display number nobody uses.
for n in $(seq 150 250); do
  [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || { display=":$n"; break; }
done
Xvfb "$display" -screen 0 1024x600x24 -nolisten tcp </dev/null >/dev/null 2>&1 &
pids+=($!)
export DISPLAY=$display
for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
xdpyinfo >/dev/null 2>&1 || fail "virtual display did not start"
trayer --edge top --align right --widthtype request --height 24 --transparent false </dev/null >/dev/null 2>&1 &
pids+=($!)
sleep 0.5

# A free port, named in a LaunchAgent whose program is gone: the launch
# reinstalls it for the built-in server and keeps the port.
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
mkdir -p "$(dirname "$agent")"
cat > "$agent" <<PLIST
<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict>
  <key>ProgramArguments</key><array><string>$work/gone/vandril</string></array>
  <key>EnvironmentVariables</key><dict><key>PORT</key><string>$port</string></dict>
</dict></plist>
PLIST

QT_QPA_PLATFORM=xcb "$bundle/bin/vandril-companion" </dev/null >"$work/app.log" 2>&1 &
app=$!
pids+=($app)

healthy() {
  python3 - "$port" <<'PY'
import sys, urllib.request
try:
    urllib.request.urlopen("http://127.0.0.1:%s/api/v1/health" % sys.argv[1], timeout=2)
except Exception:
    sys.exit(1)
PY
}
for _ in $(seq 60); do healthy && break; sleep 0.5; done
healthy || fail "the server did not answer on port $port"
grep -q "/Contents/Helpers/vandril" "$agent" || fail "LaunchAgent not rewritten for the built-in server"
# Every file in its XDG folder, nothing in a macOS-style tree.
for file in "$HOME/.local/share/Vandril/logs/server.log" "$HOME/.local/state/Vandril/stdout.log" \
            "$HOME/.local/state/Vandril/stderr.log" "$HOME/.config/autostart/vandril-launchd.desktop"; do
  [ -f "$file" ] || fail "missing $file"
done
[ ! -e "$HOME/Library" ] || fail "files written under ~/Library"

# The tray icon is a window embedded in the tray host's panel.
embedded=no
for _ in $(seq 50); do
  # Lines indented deeper than the panel's are its descendants.
  if xwininfo -root -tree | awk '
      { match($0, /^ */); depth = RLENGTH }
      inpanel && depth <= paneldepth { inpanel = 0 }
      inpanel && /vandril-companion/ { found = 1 }
      /"panel"/ { inpanel = 1; paneldepth = depth }
      END { exit !found }'; then
    embedded=yes; break
  fi
  sleep 0.1
done
[ "$embedded" = yes ] || fail "no tray icon in the tray host"

# A second start asks the first to open its panel and leaves at once.
# The panel is the application's one window of a panel's size (the tray
# icon is another of the same name, but 22 pixels wide).
panel_shown() { xwininfo -root -tree | grep -Eq '"Vandril": \("vandril-companion" "Vandril"\)  [0-9]{3,}x[0-9]{3,}'; }
panel_shown && fail "the panel is open before anyone asked"
timeout 20 "$bundle/bin/vandril-companion" </dev/null >"$work/second.log" 2>&1 \
  || { cat "$work/second.log"; fail "the second start exited with status $?"; }
kill -0 "$app" 2>/dev/null || fail "the first instance went away"
for _ in $(seq 50); do panel_shown && break; sleep 0.1; done
panel_shown || fail "the first instance did not open its panel"

kill "$app"
wait "$app" 2>/dev/null || true
sleep 0.5
healthy || fail "quitting the application stopped the service"
echo "PASS: tray icon shown, built-in server installed and answering on port $port, second start opened the panel"
echo "files of the fresh home:"
(cd "$HOME" && find . -type f | sort | sed 's/^/  /')
