# Shared by the end-to-end scripts: a virtual display with a tray host, and
# the check that the application's tray icon sits in it. Source it after
# defining fail() and a pids array; it exports DISPLAY.

# Starts Xvfb on a display number nobody uses, and trayer on it.
start_display_with_tray() {
  local n display=
  for n in $(seq 150 250); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || { display=":$n"; break; }
  done
  [ -n "$display" ] || fail "no free display number"
  Xvfb "$display" -screen 0 1024x600x24 -nolisten tcp </dev/null >/dev/null 2>&1 &
  pids+=($!)
  export DISPLAY=$display
  for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
  xdpyinfo >/dev/null 2>&1 || fail "virtual display did not start"
  trayer --edge top --align right --widthtype request --height 24 --transparent false </dev/null >/dev/null 2>&1 &
  pids+=($!)
  sleep 0.5
}

# Succeeds once the tray icon is a window embedded in the tray host's panel
# (waits up to 5 s).
tray_icon_shown() {
  for _ in $(seq 50); do
    # Lines indented deeper than the panel's are its descendants.
    if xwininfo -root -tree | awk '
        { match($0, /^ */); depth = RLENGTH }
        inpanel && depth <= paneldepth { inpanel = 0 }
        inpanel && /vandril-companion/ { found = 1 }
        /"panel"/ { inpanel = 1; paneldepth = depth }
        END { exit !found }'; then
      return 0
    fi
    sleep 0.1
  done
  return 1
}
