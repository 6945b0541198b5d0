#!/usr/bin/env bash
# Builds the Debian package vandril-companion_<version>_<arch>.deb in the
# build folder and checks it: lintian (no errors), desktop-file-validate and
# appstreamcli validate. Prints the package's path on the last line.
# Usage: scripts/package.sh [--no-build] [build-folder]     (default: build)
#   --no-build  package what the folder already holds (the tests use this)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_first=yes
if [ "${1:-}" = "--no-build" ]; then build_first=no; shift; fi
build=$(realpath -m "${1:-${VANDRIL_BUILD_DIR:-$root/build}}")

if [ "$build_first" = yes ]; then
  "$root/scripts/setup.sh"
  VANDRIL_BUILD_DIR=$build "$root/scripts/build.sh" \
    --target vandril_cli vandril_supervisor vandril_demo_server vandril_desktop_files
fi

cd "$build"
rm -f vandril-companion_*.deb
cpack -G DEB -B "$build" >"$build/cpack.log" 2>&1 || { cat "$build/cpack.log" >&2; exit 1; }
deb=$(ls "$build"/vandril-companion_*.deb)

check=$(mktemp -d)
trap 'rm -rf "$check"' EXIT
dpkg-deb -x "$deb" "$check"
desktop-file-validate "$check/usr/share/applications/com.vandril.app.desktop"
appstreamcli validate --no-net --explain "$check/usr/share/metainfo/com.vandril.app.metainfo.xml" >"$check.appstream" 2>&1 \
  || { cat "$check.appstream" >&2; rm -f "$check.appstream"; exit 1; }
rm -f "$check.appstream"
# Errors fail the package; warnings are listed (each is explained in the README).
lintian --fail-on error --suppress-tags-from-file /dev/null "$deb"
echo "$deb"
