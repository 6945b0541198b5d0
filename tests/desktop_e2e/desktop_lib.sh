# Shared by the desktop session tests: the session as an unprivileged user,
# its buses, and the application's item, menu and notices over D-Bus.
# Source before tests/tray_e2e/e2e_lib.sh, and call as_session_user first.
# VANDRIL_DESKTOP_STRICT=1 also holds the desktop to what the application is
# meant to do but does not do yet; without it those checks only report.

# as_session_user SCRIPT ARG...: started as root, runs SCRIPT again as nobody
# in network and mount namespaces of its own (its ports clash with no other
# test's) with an empty /run/systemd, so that the desktop looks for no logind
# that is not there, and exits with its status; otherwise returns.
as_session_user() {
  [ "$(id -u)" = 0 ] && [ -z "${VANDRIL_SESSION_USER:-}" ] || return 0
  local shots_dir="" status=0
  if [ -n "${VANDRIL_SCREENSHOTS:-}" ]; then
    shots_dir=$(mktemp -d)
    chown nobody "$shots_dir"
  fi
  unshare --net --mount --propagation private -- sh -c '
      ip link set lo up && mount -t tmpfs -o mode=755 tmpfs /run/systemd && shots=$1 && shift &&
      exec setpriv --reuid=nobody --regid=nogroup --clear-groups \
        env VANDRIL_SESSION_USER=nobody VANDRIL_SCREENSHOTS="$shots" bash "$@"' \
      sh "$shots_dir" "$@" </dev/null || status=$?
  if [ -n "$shots_dir" ]; then
    mkdir -p "$VANDRIL_SCREENSHOTS"
    cp "$shots_dir"/*.png "$VANDRIL_SCREENSHOTS"/ 2>/dev/null || true
    rm -rf "$shots_dir"
  fi
  exit "$status"
}

strict=${VANDRIL_DESKTOP_STRICT:-0}
unmet=()
t0=$(date +%s%N)
step() { echo "-- [$(( ($(date +%s%N) - t0) / 100000000 ))ds] $*"; }
# expect DESCRIPTION COMMAND...: a check that fails the test only when strict.
expect() {
  local what=$1; shift
  "$@" && return 0
  [ "$strict" = 1 ] && fail "$what"
  echo "   NOT YET: $what"
  unmet+=("$what")
}
report_unmet() {
  [ ${#unmet[@]} -eq 0 ] && return 0
  echo "not yet met (VANDRIL_DESKTOP_STRICT=1 fails on these):"
  printf '  - %s\n' "${unmet[@]}"
}

# A session bus and a stand-in system bus, both the test user's own: the
# desktop asks the system bus for things no test needs and must not find the
# machine's.
start_buses() {
  dbus-daemon --session --nofork --print-address 3 3>"$work/bus.address" </dev/null >/dev/null 2>&1 &
  pids+=($!)
  cat >"$work/system-bus.conf" <<CONF
<busconfig>
  <type>system</type>
  <listen>unix:path=$work/system_bus_socket</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/><allow own="*"/><allow send_destination="*"/><allow receive_sender="*"/>
  </policy>
</busconfig>
CONF
  dbus-daemon --config-file="$work/system-bus.conf" --nofork </dev/null >/dev/null 2>&1 &
  pids+=($!)
  wait_for 50 test -s "$work/bus.address" || fail "no session bus"
  wait_for 50 test -S "$work/system_bus_socket" || fail "no stand-in system bus"
  DBUS_SESSION_BUS_ADDRESS=$(head -1 "$work/bus.address")
  DBUS_SYSTEM_BUS_ADDRESS=unix:path=$work/system_bus_socket
  export DBUS_SESSION_BUS_ADDRESS DBUS_SYSTEM_BUS_ADDRESS
  # Every Notify call on the bus, with its arguments.
  dbus-monitor "type='method_call',interface='org.freedesktop.Notifications',member='Notify'" \
    </dev/null >"$work/notify.log" 2>&1 &
  pids+=($!)
}

bus_owned() { dbus-send --session --print-reply --dest=org.freedesktop.DBus / \
  org.freedesktop.DBus.GetNameOwner "string:$1" >/dev/null 2>&1; }
# shellcheck source=../tray_e2e/sni_lib.sh
. "$(dirname "${BASH_SOURCE[0]}")/../tray_e2e/sni_lib.sh"
# The menu's layout, one "id label" line per entry of its top level.
menu_entries() {
  local service path menu
  read -r service path <<<"$(item)"
  menu=$(item_property Menu | sed -n 's/.*object path "\(.*\)"/\1/p')
  gdbus call --session --dest "$service" --object-path "$menu" --method com.canonical.dbusmenu.GetLayout \
    0 1 '[]' | python3 -c '
import re, sys
text = sys.stdin.read()
for ident, props in re.findall(r"\((\d+), \{([^}]*)\}", text)[1:]:
    label = re.search(r"\x27label\x27: <\x27((?:[^\x27\\\\]|\\\\.)*)\x27>", props)
    if label:
        print(ident, label.group(1))'
}
# Clicks menu entry $1 (its label) through dbusmenu's Event.
menu_click() {
  local service path menu id
  read -r service path <<<"$(item)"
  menu=$(item_property Menu | sed -n 's/.*object path "\(.*\)"/\1/p')
  id=$(menu_entries | awk -v label="$1" 'substr($0, index($0, " ") + 1) == label { print $1; exit }')
  [ -n "$id" ] || return 1
  gdbus call --session --dest "$service" --object-path "$menu" --method com.canonical.dbusmenu.Event \
    "$id" clicked '<0>' 0 >/dev/null
}

# The server's process, by the port it listens on.
server_pid() { lsof -t -a -iTCP:"$1" -sTCP:LISTEN -u "$(id -u)" 2>/dev/null | head -1; }
notified() { grep -q "string \"$1\"" "$work/notify.log"; }

# ---- Plasma on X11 ----------------------------------------------------------
# Plasma 5 as a new user's X11 session starts it, without startplasma (it
# would start a systemd user manager): KWin, kded (the StatusNotifierWatcher
# and the accent colour), the activity manager and the shell on a virtual
# display. The shell draws on the CPU; KWin composites nothing, so that what
# is on the screen can be dumped.

# plasma_x11_home: the new user's settings, before the buses start.
plasma_x11_home() {
  # The shell says nothing of drawing without a GPU: it would add an item of
  # its own to the tray.
  mkdir -p "$HOME/.config"
  printf '[softwarerenderer]\nneverShow=true\n' >"$HOME/.config/plasmashellrc"
  # No splash screen waits for the shell: its stand-in, started by the bus
  # when the shell reports its progress, would outlive the session. The bus
  # finds the user's services by the account's home folder, not by $HOME,
  # unless told.
  export XDG_DATA_HOME=$HOME/.local/share
  mkdir -p "$XDG_DATA_HOME/dbus-1/services"
  printf '[D-BUS Service]\nName=org.kde.KSplash\nExec=/bin/false\n' \
    >"$XDG_DATA_HOME/dbus-1/services/org.kde.KSplash.service"
}
# plasma_x11_start: after start_buses and start_display; returns once the
# shell's system tray is shown. Sets plasma_x11_a11y, the accessibility
# bus's address, by which the shell's tray and notices are read.
plasma_x11_start() {
  export XDG_CURRENT_DESKTOP=KDE KDE_FULL_SESSION=true KDE_SESSION_VERSION=5 XDG_SESSION_TYPE=x11
  KWIN_COMPOSE=N QT_QPA_PLATFORM=xcb kwin_x11 </dev/null >"$work/kwin.log" 2>&1 &
  pids+=($!)
  wait_for 150 bus_owned org.kde.KWin || fail "KWin did not start"
  QT_QPA_PLATFORM=xcb kded5 </dev/null >"$work/kded.log" 2>&1 &
  pids+=($!)
  wait_for 150 bus_owned org.kde.StatusNotifierWatcher || fail "kded5 owns no StatusNotifierWatcher"
  QT_QPA_PLATFORM=xcb /usr/lib/x86_64-linux-gnu/libexec/kactivitymanagerd </dev/null >"$work/kamd.log" 2>&1 &
  pids+=($!)
  wait_for 150 bus_owned org.kde.ActivityManager || fail "the activity manager did not start"
  # The accessibility bus, started with the display's name, leaves its
  # address on the root window: the shell then joins it before its first
  # window. Found through the session bus only, the shell's toolkit joins
  # too late and is never listed.
  dbus-update-activation-environment DISPLAY XDG_RUNTIME_DIR
  plasma_x11_a11y_on() {
    busctl --user set-property org.a11y.Bus /org/a11y/bus org.a11y.Status IsEnabled b true 2>/dev/null
  }
  wait_for 100 plasma_x11_a11y_on || fail "the accessibility bus could not be switched on"
  plasma_x11_a11y=$(busctl --user call org.a11y.Bus /org/a11y/bus org.a11y.Bus GetAddress | sed 's/^s "\(.*\)"$/\1/')
  plasma_x11_registry() { busctl --address="$plasma_x11_a11y" status org.a11y.atspi.Registry >/dev/null 2>&1; }
  wait_for 100 plasma_x11_registry || fail "no accessibility registry"
  QT_QPA_PLATFORM=xcb QT_QUICK_BACKEND=software QT_XCB_GL_INTEGRATION=none QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 \
    plasmashell --no-respawn </dev/null >"$work/shell.log" 2>&1 &
  pids+=($!)
  wait_for 300 bus_owned org.freedesktop.Notifications || fail "the shell owns no org.freedesktop.Notifications"
  plasma_x11_tray_hosted() { watcher IsStatusNotifierHostRegistered | grep -q 'boolean true'; }
  wait_for 300 plasma_x11_tray_hosted || fail "the shell's system tray registered no StatusNotifierHost"
  plasma_x11_tray_shown() { plasma_x11_shell tray-icon "Expand System Tray" >/dev/null; }
  wait_for 300 plasma_x11_tray_shown || fail "the shell shows no system tray"
}
plasma_x11_shell() { /usr/bin/python3 "$(dirname "${BASH_SOURCE[0]}")/plasma_x11_shell.py" "$@" 2>/dev/null; }

# plasma_x11_kwin JS: runs JS in KWin's scripting engine and prints what it
# passed to print(), one line.
plasma_x11_kwin() {
  local tag="vandril$RANDOM$RANDOM" script id
  script=$work/$tag.js
  printf 'print("%s " + (%s));\n' "$tag" "$1" >"$script"
  id=$(gdbus call --session --dest org.kde.KWin --object-path /Scripting \
    --method org.kde.kwin.Scripting.loadScript "$script" "$tag" | tr -dc 0-9)
  [ -n "$id" ] || return 1
  gdbus call --session --dest org.kde.KWin --object-path "/$id" --method org.kde.kwin.Script.run >/dev/null
  local printed=1
  wait_for 50 grep -q "^js: $tag " "$work/kwin.log" && printed=0
  gdbus call --session --dest org.kde.KWin --object-path /Scripting \
    --method org.kde.kwin.Scripting.unloadScript "$tag" >/dev/null 2>&1
  rm -f "$script"
  [ "$printed" = 0 ] || return 1
  grep -a "^js: $tag " "$work/kwin.log" | head -1 | cut -d' ' -f3-
}
# The session's windows as KWin manages them, JSON lines: title, app
# identity (the desktop entry KWin took from the window), X11 class and
# instance, owner's pid, frame.
plasma_x11_windows() {
  plasma_x11_kwin 'workspace.clientList().filter(w => !w.desktopWindow && !w.dock && w.frameGeometry.width > 0)
      .map(w => JSON.stringify({title: w.caption, id: w.desktopFileName, class: w.resourceClass,
        instance: w.resourceName, pid: w.pid, x: w.frameGeometry.x, y: w.frameGeometry.y,
        w: w.frameGeometry.width, h: w.frameGeometry.height})).join(" @@ ")' | sed 's/ @@ /\n/g'
}
# The screen's area left to windows, as "x y width height".
plasma_x11_work_area() {
  plasma_x11_kwin '(a => [a.x, a.y, a.width, a.height].join(" "))(workspace.clientArea(KWin.MaximizeArea, 0, 1))'
}
