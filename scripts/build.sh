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
# happens at configure time. VANDRIL_CMAKE_ARGS applies to an existing build
# folder too, so a caller's options are never silently ignored.
first=()
[ -f "$build/build.ninja" ] || first=(-G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo)
# shellcheck disable=SC2086 # VANDRIL_CMAKE_ARGS is a space-separated list
cmake -S "$root" -B "$build" "${first[@]}" ${VANDRIL_CMAKE_ARGS:-} >/dev/null \
  || { echo "build.sh: configure failed (see above)" >&2; exit 1; }
cmake --build "$build" "$@"
