#!/usr/bin/env bash
# Builds the package from what the build folder holds (scripts/package.sh,
# which fails on lintian errors and invalid desktop or AppStream files),
# unpacks it into a throwaway root, and runs the unpacked application on a
# fresh home with the offscreen platform until the built-in server answers:
# a broken install rule fails here.
set -euo pipefail
source_dir=$1
build=$2
# The bundle exists once the package is unpacked.
# shellcheck source=../tray_e2e/e2e_lib.sh
. "$source_dir/tests/tray_e2e/e2e_lib.sh" ""
export QT_QPA_PLATFORM=offscreen
root=$work/root
bundle=$root/opt/vandril

deb=$("$source_dir/scripts/package.sh" --no-build "$build" | tail -n 1)
[ -f "$deb" ] || fail "no package built"
echo "built $(basename "$deb")"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
grep -q "libqt6widgets6" <<<"$depends" || fail "the dependencies were not computed from the binaries"
grep -q "libzip4" <<<"$depends" || fail "the ZIP plug-in's dependencies were not computed"

dpkg-deb -x "$deb" "$root"
for file in opt/vandril/bin/vandril-companion opt/vandril/Contents/PlugIns/vandril-companion-commands.so \
  opt/vandril/Contents/Helpers/launchctl \
  opt/vandril/Contents/Helpers/vandril opt/vandril/Contents/Helpers/package.json \
  opt/vandril/Contents/PlugIns/vandril-zip.so \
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
port=$(free_port)
write_stale_agent "$port"

"$bundle/bin/vandril-companion" </dev/null >"$work/app.log" 2>&1 &
app=$!
pids+=("$app")
# Gives up early when the application has died.
answers_or_died() { healthy "$port" || ! kill -0 "$app" 2>/dev/null; }
wait_for 300 answers_or_died || true
healthy "$port" || fail "the unpacked server did not answer on port $port"
grep -q "$bundle/Contents/Helpers/vandril" "$agent" \
  || fail "the LaunchAgent does not name the unpacked server"
"$bundle/bin/vandril-companion" status >/dev/null || fail "status of the unpacked command: exit $?"
echo "PASS: package checked, unpacked application served on port $port"
