# The StatusNotifierItem side of a session's tray, over the session bus:
# the watcher's properties, and the first registered item's properties and
# calls. Sourced by the session tests of every desktop.
watcher() {
  dbus-send --session --print-reply --dest=org.kde.StatusNotifierWatcher /StatusNotifierWatcher \
    org.freedesktop.DBus.Properties.Get string:org.kde.StatusNotifierWatcher "string:$1" 2>/dev/null
}
# The first registered item as "service path" (a bare service means the
# usual path; some watchers list "service@path").
item() {
  watcher RegisteredStatusNotifierItems | sed -n 's/^ *string "\([^/"@]*\)@\{0,1\}\(\/[^"]*\)\{0,1\}"$/\1 \2/p' \
    | awk '{ print $1, ($2 == "" ? "/StatusNotifierItem" : $2) }' | head -1
}
item_registered() { [ -n "$(item)" ]; }
item_property() {
  local service path
  read -r service path <<<"$(item)"
  dbus-send --session --print-reply --dest="$service" "$path" \
    org.freedesktop.DBus.Properties.Get string:org.kde.StatusNotifierItem "string:$1"
}
item_call() {
  local service path
  read -r service path <<<"$(item)"
  dbus-send --session --print-reply --dest="$service" "$path" "org.kde.StatusNotifierItem.$1" "${@:2}"
}
