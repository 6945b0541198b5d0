#!/usr/bin/env bash
# Configures (once) and builds the tree. Builds are serialised through a lock
# because two at once on a small machine only slow each other down.
# Usage: scripts/build.sh [cmake --build arguments...]   e.g. --target vandril_service
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VANDRIL_BUILD_DIR:-$root/build}
exec 9>"${TMPDIR:-/tmp}/vandril-build.lock"
flock 9
# Configure every time: subsystem folders are found by globbing, which only
# happens at configure time.
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo ${VANDRIL_CMAKE_ARGS:-} >/dev/null
else
  cmake -S "$root" -B "$build" >/dev/null || { echo "build.sh: configure failed (see above)" >&2; exit 1; }
fi
cmake --build "$build" "$@"
