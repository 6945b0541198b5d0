#!/usr/bin/env bash
# Builds the package from what the build folder holds (scripts/package.sh,
# which fails on lintian errors and invalid desktop or AppStream files),
# unpacks it into a throwaway root, and runs the unpacked application on a
# fresh home with the offscreen platform until the built-in server answers:
# a broken install rule fails here.
set -euo pipefail
source_dir=$1
build=$2
work=$(mktemp -d)
app_pid=""
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config VANDRIL_LAUNCHD_STATE_DIR=$work/state
unset XDG_DATA_HOME XDG_STATE_HOME
export XDG_RUNTIME_DIR=$work/run QT_QPA_PLATFORM=offscreen
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
root=$work/root
bundle=$root/opt/vandril

cleanup() {
  set +e
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null && wait "$app_pid" 2>/dev/null
  [ -x "$bundle/Contents/Helpers/launchctl" ] && "$bundle/Contents/Helpers/launchctl" bootout "gui/$(id -u)/com.vandril.app" >/dev/null 2>&1
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; [ -f "$work/app.log" ] && sed 's/^/app: /' "$work/app.log"; exit 1; }

deb=$("$source_dir/scripts/package.sh" --no-build "$build" | tail -n 1)
[ -f "$deb" ] || fail "no package built"
echo "built $(basename "$deb")"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
grep -q "libqt6widgets6" <<<"$depends" || fail "the dependencies were not computed from the binaries"

dpkg-deb -x "$deb" "$root"
for file in opt/vandril/bin/vandril-companion opt/vandril/Contents/Helpers/launchctl \
  opt/vandril/Contents/Helpers/vandril opt/vandril/Contents/Helpers/package.json \
  usr/share/applications/com.vandril.app.desktop usr/share/metainfo/com.vandril.app.metainfo.xml \
  usr/share/icons/hicolor/scalable/apps/com.vandril.app.svg usr/share/icons/hicolor/48x48/apps/com.vandril.app.png \
  usr/share/man/man1/vandril-companion.1.gz usr/share/doc/vandril-companion/copyright; do
  [ -e "$root/$file" ] || fail "the package lacks /$file"
done
[ "$(readlink "$root/usr/bin/vandril-companion")" = /opt/vandril/bin/vandril-companion ] \
  || fail "/usr/bin/vandril-companion does not lead to the bundle"
man -l "$root/usr/share/man/man1/vandril-companion.1.gz" 2>/dev/null | grep -q "EXIT STATUS" || fail "the manual page does not render"

"$bundle/bin/vandril-companion" --version | grep -q "^vandril-companion " || fail "--version of the unpacked command"

# A LaunchAgent for a program that is gone, on a free port: the first launch
# moves it to the unpacked built-in server and keeps the port, so the test
# never depends on the default port being free.
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
mkdir -p "$HOME/.local/share/LaunchAgents"
cat >"$HOME/.local/share/LaunchAgents/com.vandril.app.plist" <<PLIST
<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict>
  <key>ProgramArguments</key><array><string>$work/gone/vandril</string></array>
  <key>EnvironmentVariables</key><dict><key>PORT</key><string>$port</string></dict>
</dict></plist>
PLIST

"$bundle/bin/vandril-companion" </dev/null >"$work/app.log" 2>&1 &
app_pid=$!
healthy() {
  python3 - "$port" <<'PY'
import sys, urllib.request
try:
    urllib.request.urlopen("http://127.0.0.1:%s/api/v1/health" % sys.argv[1], timeout=2)
except Exception:
    sys.exit(1)
PY
}
for _ in $(seq 60); do healthy && break; kill -0 "$app_pid" 2>/dev/null || break; sleep 0.5; done
healthy || fail "the unpacked server did not answer on port $port"
grep -q "$bundle/Contents/Helpers/vandril" "$HOME/.local/share/LaunchAgents/com.vandril.app.plist" \
  || fail "the LaunchAgent does not name the unpacked server"
"$bundle/bin/vandril-companion" status >/dev/null || fail "status of the unpacked command: exit $?"
echo "PASS: package checked, unpacked application served on port $port"
