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
      sh "$shots_dir" "$@" </dev/null &
  local session=$! own ns=""
  own=$(readlink /proc/self/ns/net)
  for _ in $(seq 50); do
    ns=$(readlink "/proc/$session/ns/net" 2>/dev/null) || break
    [ "$ns" != "$own" ] && break
    sleep 0.1
  done
  wait "$session" || status=$?
  # What the session's bus started on demand can outlive the bus (plasmashell
  # has it start a waiter for a splash screen that never comes): whatever is
  # left in the session's network namespace is the test's, and goes with it.
  if [ -n "$ns" ] && [ "$ns" != "$own" ]; then
    local proc
    for proc in /proc/[0-9]*; do
      [ "$(readlink "$proc/ns/net" 2>/dev/null)" = "$ns" ] && kill -9 "${proc#/proc/}" 2>/dev/null
    done
  fi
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
  monitor_bus "type='method_call',interface='org.freedesktop.Notifications',member='Notify'" "$work/notify.log"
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

# monitor_bus RULE FILE: every message on the session bus that RULE matches,
# with its arguments, written to FILE until the test ends.
monitor_bus() {
  dbus-monitor "$1" </dev/null >"$2" 2>&1 &
  pids+=($!)
}

# The icons and the desktop entry the package installs, in the user's own
# folders (the entry names the icon and the app id the desktop matches).
install_app_files() {
  local source; source=$(dirname "${BASH_SOURCE[0]}")/../..
  mkdir -p "$HOME/.local/share/icons/hicolor/scalable/apps" "$HOME/.local/share/icons/hicolor/symbolic/apps" \
    "$HOME/.local/share/applications"
  cp "$source/packaging/linux/com.vandril.app.svg" "$HOME/.local/share/icons/hicolor/scalable/apps/"
  cp "$source"/resources/tray/*-symbolic.svg "$HOME/.local/share/icons/hicolor/symbolic/apps/"
  cp "$source/packaging/linux/com.vandril.app.desktop" "$HOME/.local/share/applications/"
}

# start_app_on PLATFORM: the application on the toolkit's PLATFORM, on a
# fresh port of its LaunchAgent's, once its server answers. Sets port, app.
start_app_on() {
  port=$(free_port)
  write_stale_agent "$port"
  QT_QPA_PLATFORM=$1 QTWEBENGINE_CHROMIUM_FLAGS="--disable-gpu" \
    "$bundle/bin/vandril-companion" </dev/null >"$work/app.log" 2>&1 &
  app=$!
  pids+=($app)
  wait_for 300 healthy "$port" || fail "the server did not answer on port $port"
}

# The first notice sent, in $work/notice.txt; true when it carries the app's
# icon, by name or as pixels.
first_notice_has_icon() {
  awk '/member=Notify/ {n++} n == 1' "$work/notify.log" >"$work/notice.txt"
  grep -qF 'string "com.vandril.app"' "$work/notice.txt" || grep -qF 'string "image-data"' "$work/notice.txt"
}

# first_run_windows_open LISTER: the web window and the first-run sheet on it
# are both among the windows that LISTER prints as JSON lines.
first_run_windows_open() {
  local all; all=$("$1")
  grep -q '"title":"Welcome to Vandril"' <<<"$all" && grep -qE '"title":"([^"]* — )?Vandril"' <<<"$all"
}
# window_field LINE FIELD: one field of a window's JSON line.
window_field() { python3 -c 'import json,sys; print(json.loads(sys.argv[1])[sys.argv[2]])' "$1" "$2"; }
# window_inside LINE X Y WIDTH HEIGHT: the window's frame lies inside the area.
window_inside() {
  python3 -c '
import json, sys
w = json.loads(sys.argv[1]); ax, ay, aw, ah = map(int, sys.argv[2:])
sys.exit(not (w["x"] >= ax and w["y"] >= ay and w["x"] + w["w"] <= ax + aw and w["y"] + w["h"] <= ay + ah))' "$@"
}

# ---- KDE Plasma on Wayland --------------------------------------------------
# A virtual KWin with Xwayland, KDE's daemons and plasmashell, and looks at
# them: KWin's windows and work area through its scripting, plasmashell's
# panel through its own scripting, the screen through KWin's screenshots.
# Sets WAYLAND_DISPLAY and DISPLAY (Xwayland's), and pointer_in/pointer_out.

plasma_wl_env() {
  export XDG_CURRENT_DESKTOP=KDE XDG_SESSION_TYPE=wayland XDG_SESSION_DESKTOP=KDE KDE_FULL_SESSION=true \
    KDE_SESSION_VERSION=5
}

# The screen locker would lock an idle session after five minutes, and take
# every click from then on.
plasma_wl_start_kwin() {
  mkdir -p "$HOME/.config"
  printf '[Daemon]\nAutolock=false\nLockOnResume=false\n' >"$HOME/.config/kscreenlockerrc"
  plasma_wl_env
  # kwin_wayland carries a file capability the machine's bounding set lacks:
  # through the loader the kernel does not refuse to run it.
  KWIN_FORCE_OWN_QPA=1 KWIN_WAYLAND_NO_PERMISSION_CHECKS=1 KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1 \
    /lib64/ld-linux-x86-64.so.2 /usr/bin/kwin_wayland --virtual --width 1280 --height 800 --xwayland \
    </dev/null >"$work/kwin.log" 2>&1 &
  pids+=($!)
  kwin_up() { bus_owned org.kde.KWin.ScreenShot2 && compgen -G "$XDG_RUNTIME_DIR/wayland-[0-9]" >/dev/null; }
  wait_for 300 kwin_up || fail "KWin did not start"
  WAYLAND_DISPLAY=$(cd "$XDG_RUNTIME_DIR" && compgen -G 'wayland-[0-9]' | head -1)
  export WAYLAND_DISPLAY
  # KWin's pointer, made before the desktop's clients so that they find it
  # on the seat from their start; driven through FIFOs rather than as a
  # coprocess, whose ends subshells do not get.
  mkfifo "$work/pointer.in" "$work/pointer.out"
  /usr/bin/python3 "$here/kwin_pointer.py" <"$work/pointer.in" >"$work/pointer.out" 2>&1 &
  pids+=($!)
  exec {pointer_in}>"$work/pointer.in" {pointer_out}<"$work/pointer.out"
  local answer=""
  read -r -t 10 -u "$pointer_out" answer || true
  [ "$answer" = ok ] || fail "no pointer of KWin's: $answer"
}

# plasmashell loads no shell without the activity manager, and the bus does
# not start it on its own here; kded5 owns the StatusNotifierWatcher.
plasma_wl_start_shell() {
  /usr/lib/x86_64-linux-gnu/libexec/kactivitymanagerd </dev/null >"$work/activities.log" 2>&1 &
  pids+=($!)
  wait_for 100 bus_owned org.kde.ActivityManager || fail "no activity manager"
  kded5 </dev/null >"$work/kded.log" 2>&1 &
  pids+=($!)
  QT_QPA_PLATFORM=wayland plasmashell --no-respawn </dev/null >"$work/shell.log" 2>&1 &
  pids+=($!)
  wait_for 300 bus_owned org.kde.StatusNotifierWatcher || fail "kded5 started no StatusNotifierWatcher"
  plasma_wl_tray_up() { [ -n "$(plasma_wl_tray_box)" ] && bus_owned org.freedesktop.Notifications; }
  wait_for 300 plasma_wl_tray_up || fail "plasmashell showed no panel with a system tray and notifications"
}

# plasma_wl_click X Y, plasma_wl_move X Y, plasma_wl_scroll X Y: through KWin's
# own input, as a user's.
plasma_wl_pointer() {
  local answer=""
  echo "$1 $2 $3" >&"$pointer_in"
  read -r -t 10 -u "$pointer_out" answer || true
  [ "$answer" = ok ] || fail "the pointer did not $1 at $2,$3: $answer"
}
plasma_wl_click() { plasma_wl_pointer click "$1" "$2"; }
plasma_wl_move() { plasma_wl_pointer move "$1" "$2"; }
plasma_wl_scroll() { plasma_wl_pointer scroll "$1" "$2"; }

# kwin_script JS: runs JS in KWin and prints what it passes to out(), one
# line each. KWin prints a script's output among its own.
kwin_script() {
  # Named by the time, not a count: callers run it in subshells too.
  local n; n=$(date +%s%N)
  local file=$work/kwin-script-$n.js
  { echo "function out(text) { print('vandril-$n ' + text); }"; echo "$1"; echo "print('vandril-$n-end');"; } >"$file"
  gdbus call --session --dest org.kde.KWin --object-path /Scripting --method org.kde.kwin.Scripting.loadScript \
    "$file" "vandril-$n" >/dev/null || return 1
  gdbus call --session --dest org.kde.KWin --object-path /Scripting --method org.kde.kwin.Scripting.start >/dev/null
  wait_for 50 grep -q "vandril-$n-end" "$work/kwin.log" || return 1
  gdbus call --session --dest org.kde.KWin --object-path /Scripting --method org.kde.kwin.Scripting.unloadScript \
    "vandril-$n" >/dev/null || true
  sed -n "s/^js: vandril-$n //p" "$work/kwin.log"
}
# The session's windows (not the desktop's panels and pop-ups) as JSON lines:
# title, app identity (Wayland's app id, X11's WM_CLASS class), the desktop
# file KWin found for it, the frame; notices are the shell's notification pop-ups.
kwin_windows() {
  kwin_script 'workspace.clientList().filter(w => w.normalWindow || w.dialog || w.notification).forEach(w => out(
      JSON.stringify({title: w.caption, id: String(w.resourceClass), desktop: w.desktopFileName,
        notice: w.notification, x: w.x, y: w.y, w: w.width, h: w.height})));'
}
# The free area of the screen, as "x y width height".
kwin_work_area() {
  kwin_script 'const a = workspace.clientArea(KWin.MaximizeArea, workspace.activeScreen, workspace.currentDesktop);
      out([a.x, a.y, a.width, a.height].join(" "));'
}
kwin_close_window() {
  kwin_script "workspace.clientList().filter(w => w.caption == '$1').forEach(w => w.closeWindow());" >/dev/null
}

plasma_eval() {
  gdbus call --session --dest org.kde.plasmashell --object-path /PlasmaShell \
    --method org.kde.PlasmaShell.evaluateScript "$1" | sed -n "s/^('\(.*\)',)$/\1/p"
}
# The system tray's box on the screen, as "x y width height".
plasma_wl_tray_box() {
  # Its one output is the box of the first tray, on a panel along the top or
  # the bottom of the screen.
  plasma_eval 'const trays = []; panels().forEach(function (p) {
      const top = p.location == "bottom" ? screenGeometry(p.screen).height - p.height : 0;
      p.widgets("org.kde.plasma.systemtray").forEach(function (t) {
        const g = t.geometry; trays.push([g.x, top + g.y, g.width, g.height].map(Math.round).join(" ")); }); });
      if (trays.length) print(trays[0]);' 2>/dev/null
}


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

# The session's windows as KWin manages them, JSON lines: title, app
# identity (the desktop entry KWin took from the window), X11 class and
# instance, owner's pid, frame.
plasma_x11_windows() {
  kwin_script 'workspace.clientList().filter(w => !w.desktopWindow && !w.dock && w.frameGeometry.width > 0)
      .forEach(w => out(JSON.stringify({title: w.caption, id: w.desktopFileName, class: w.resourceClass,
        instance: w.resourceName, pid: w.pid, x: w.frameGeometry.x, y: w.frameGeometry.y,
        w: w.frameGeometry.width, h: w.frameGeometry.height})));'
}
# The screen's area left to windows, as "x y width height".
plasma_x11_work_area() {
  kwin_script 'const a = workspace.clientArea(KWin.MaximizeArea, 0, 1); out([a.x, a.y, a.width, a.height].join(" "));'
}
