# What the web-window tests share, sourced after e2e_lib.sh: the display and
# tray host, a recording URL handler, screenshots and the page's devtools.
# Expects $here, $work, $shots and, for page, $devtools.

# WebEngine's noise would bury what matters.
fail() { echo "FAIL: $*"; [ -f "$work/app.log" ] && grep -v "crbug\|^  \*\|^$" "$work/app.log" | sed "s/^/app: /" | tail -40; exit 1; }
step() { echo "-- $*"; }

# The desktop's URL handler, recording into $work/opened.txt instead of opening.
mkdir -p "$work/bin"
cat > "$work/bin/xdg-open" <<SH
#!/bin/sh
echo "\$1" >> "$work/opened.txt"
SH
chmod +x "$work/bin/xdg-open"
export PATH=$work/bin:$PATH
touch "$work/opened.txt"

screen=1400x900 start_display
start_tray_host

# A screenshot once the screen has settled.
snap() {
  wait_for 30 screen_settled || true
  xwd -root -silent > "$work/shot.xwd" && python3 "$here/xwd_to_png.py" "$work/shot.xwd" "$shots/$1.png"
}
# How often the window has put up the overlay titled $1 (the window process
# says so on its output, which is the app's).
overlay_count() { grep -c "overlay: $1" "$work/app.log" || true; }
overlay_shown_since() { [ "$(overlay_count "$1")" -gt "$2" ]; }
page() { python3 "$here/devtools.py" "$devtools" "$1" 2>/dev/null || true; }
