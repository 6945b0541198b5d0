#!/usr/bin/env bash
# Installs every Debian 12 package the project needs to build, run and test.
# Safe to run again: apt-get skips what is already installed.
# Extra package names on the command line are installed too (the fuzzer's
# script asks for its compiler this way).
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git python3
  qt6-base-dev qt6-base-dev-tools qt6-webengine-dev libqt6svg6
  libgl-dev libglx-dev libopengl-dev libxkbcommon-dev
  qcoro-qt6-dev
  libplist-dev libplist-utils
  libsimdjson-dev libzip-dev
  unzip iproute2 lsof
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  xvfb xauth trayer x11-utils x11-apps xdotool
  sway waybar dunst grim wtype qt6-wayland dbus-daemon dbus-bin util-linux
  systemd dbus-user-session
  fonts-dejavu-core procps psmisc time
  dpkg-dev fakeroot file lintian desktop-file-utils appstream librsvg2-bin man-db
  python3-pyatspi at-spi2-core
  gnome-shell gjs gnome-shell-extension-appindicator
  qt6-l10n-tools qt6-tools-dev
  kwin-x11 kwin-wayland xwayland qtwayland5 kded5 kactivitymanagerd plasma-workspace plasma-desktop
  libglib2.0-bin python3-gi gir1.2-glib-2.0
  "$@"
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  echo "setup: all packages present"
  exit 0
fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
