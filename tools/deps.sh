#!/bin/sh
# Installs the Debian packages that building, running and testing need (run as root).
set -eu
export DEBIAN_FRONTEND=noninteractive
PACKAGES="build-essential cmake ninja-build python3 pkg-config clang-format
  qt6-base-dev
  libgtest-dev libgmock-dev libbenchmark-dev unicode-data opencc libopencc1.1 libopencc-data
  fonts-liberation fonts-wqy-microhei
  xvfb xauth xdotool xclip x11-utils openbox xfwm4 fluxbox dbus-daemon
  clang-14 libclang-rt-14-dev
  file desktop-file-utils appstream
  acl attr"
missing=""
for p in $PACKAGES; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" ||
    missing="$missing $p"
done
if [ -n "$missing" ]; then
  apt-get update
  # shellcheck disable=SC2086
  apt-get install -y --no-install-recommends $missing
fi
