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
