#!/bin/sh
# Takes packaging/screenshot.png, the README's picture of the window: a GB2312 text typed into the
# input box and converted to Big5 in Taiwan's standard forms (Shift+Alt+G), under Xvfb with
# openbox.  Run by hand after the window changes:
#
#   packaging/screenshot.sh BUILD_DIR
#
# Needs xvfb, openbox, xdotool and ImageMagick's import and convert.
set -eu
[ $# = 1 ] || { echo "usage: $0 BUILD_DIR" >&2; exit 2; }
gui=$(cd "$1" && pwd)/ui/gbbig-gui
out=$(cd "$(dirname "$0")" && pwd)/screenshot.png
tmp=$(mktemp -d)
pids=""
cleanup() {
  for pid in $pids; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$tmp"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$tmp/display" 2>/dev/null &
pids="$!"
while [ ! -s "$tmp/display" ]; do sleep 0.1; done
DISPLAY=:$(cat "$tmp/display")
export DISPLAY
openbox >/dev/null 2>&1 &
pids="$! $pids"
sleep 1
"$gui" >/dev/null 2>&1 &
pids="$! $pids"
timeout 10 xdotool search --sync --name '^Convert between Gb2312 and Big code Chinese$' >/dev/null
sleep 1

# The program holds its outer rectangle, frame included, at 563 x 412 in the screen's centre.
x0=$(((1024 - 563) / 2))
y0=$(((768 - 412) / 2))

# Click into the input box, type, convert.
xdotool mousemove $((x0 + 150)) $((y0 + 160)) click 1
sleep 0.3
xdotool type --delay 60 '中华人民共和国'
xdotool key Return
xdotool type --delay 60 '头发的发展'
xdotool key Return
xdotool type --delay 60 '简体字转换'
xdotool key Return
xdotool type --delay 60 'GB2312 to Big5'
xdotool key shift+alt+g
sleep 1
import -window root "$tmp/root.png"
convert "$tmp/root.png" -crop 563x412+$x0+$y0 +repage -strip \
  -define png:exclude-chunks=date,time "$out"
echo "wrote $out"
