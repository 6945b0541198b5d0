#!/usr/bin/env bash
# Installs what is missing, builds the application bundle and runs it. On a
# machine without a display it starts a virtual one (Xvfb) with a tray host
# (trayer) first, and says so.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

scripts/setup.sh
scripts/build.sh

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  display=:${VANDRIL_VIRTUAL_DISPLAY:-97}
  echo "run.sh: no display found; starting a virtual display $display (Xvfb) with trayer as the tray host."
  Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb=$!
  trap 'kill $tray $xvfb 2>/dev/null || true' EXIT
  export DISPLAY=$display
  for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
  trayer --edge top --align right --widthtype request --height 24 --transparent false --tint 0xdddddd >/dev/null 2>&1 &
  tray=$!
  sleep 0.5
fi

"$root/build/bundle/bin/vandril-companion"
