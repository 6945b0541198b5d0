#!/bin/bash
# Click-to-running and the idle cost of following the server, under our
# supervisor and under a real systemd --user, in one run and on one manager
# sandbox so that the figures compare.
# usage: bench/service/compare_managers.sh [BUILD_DIR] [idle-seconds]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
idle=${2:-60}
bench=$build/bench/service/service_bench
[ -x "$bench" ] || { echo "compare_managers: build service_bench first (VANDRIL_BUILD_BENCH=ON)" >&2; exit 1; }
# shellcheck disable=SC2016 # expanded inside the sandbox
exec "$root/tests/support/systemd_sandbox.sh" bash -c '
  echo "== our supervisor"; "$0" "$1" launchctl
  echo "== systemd --user"; "$0" "$1" systemd' "$bench" "$idle"
