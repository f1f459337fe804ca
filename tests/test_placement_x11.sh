#!/bin/sh
# The fixed size and place under a real X server with a window manager: Xvfb and openbox,
# started here and stopped again.  The window's outer rectangle, frame and title bar included,
# must be 563x412 at the centre of the 1024x768 screen, (230, 178), after the start, a move
# request, a resize request, a drag of the title bar and a double click on it; Alt+F4 ends the
# program with status 0.
# Usage: test_placement_x11.sh PATH/TO/gbbig-gui [SCREENSHOT.png]
# Exit 77 (skipped) when Xvfb, openbox, xdotool or xwininfo is missing.
gui=$1
shot=$2
for tool in Xvfb openbox xdotool xwininfo xprop; do
  command -v "$tool" >/dev/null 2>&1 || { echo "skipped: $tool is not installed"; exit 77; }
done

pids=""
cleanup() {
  for pid in $pids; do kill "$pid" 2>/dev/null; done
  for pid in $pids; do wait "$pid" 2>/dev/null; done
  [ -n "$tmp" ] && rm -rf "$tmp"
}
trap cleanup EXIT INT TERM

tmp=$(mktemp -d)
# A free display number: no socket and no lock file.
display=""
for n in $(seq 90 140); do
  if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then display=":$n"; break; fi
done
[ -n "$display" ] || { echo "no free X display"; exit 1; }

Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >"$tmp/xvfb.log" 2>&1 &
pids="$!"
export DISPLAY="$display"
i=0
until xdpyinfo >/dev/null 2>&1 || xprop -root >/dev/null 2>&1; do
  i=$((i + 1)); [ $i -gt 100 ] && { echo "Xvfb did not start"; cat "$tmp/xvfb.log"; exit 1; }
  sleep 0.1
done
openbox >"$tmp/openbox.log" 2>&1 &
pids="$! $pids"
i=0
until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do
  i=$((i + 1)); [ $i -gt 100 ] && { echo "openbox did not start"; exit 1; }
  sleep 0.1
done

unset WAYLAND_DISPLAY
QT_QPA_PLATFORM=xcb "$gui" >"$tmp/gui.log" 2>&1 &
gui_pid=$!
pids="$gui_pid $pids"

window=""
i=0
while [ -z "$window" ]; do
  i=$((i + 1)); [ $i -gt 100 ] && { echo "the window did not appear"; cat "$tmp/gui.log"; exit 1; }
  sleep 0.1
  window=$(xdotool search --onlyvisible --name '^Convert between Gb2312 and Big code Chinese$' 2>/dev/null | head -n 1)
done

# The outer rectangle: the client's place and size from xwininfo, widened by the frame extents.
outer() {
  info=$(xwininfo -id "$window")
  x=$(echo "$info" | sed -n 's/.*Absolute upper-left X: *\(-\?[0-9]*\).*/\1/p')
  y=$(echo "$info" | sed -n 's/.*Absolute upper-left Y: *\(-\?[0-9]*\).*/\1/p')
  w=$(echo "$info" | sed -n 's/.*Width: *\([0-9]*\).*/\1/p')
  h=$(echo "$info" | sed -n 's/.*Height: *\([0-9]*\).*/\1/p')
  set -- $(xprop -id "$window" _NET_FRAME_EXTENTS | sed -n 's/.*= *//p' | tr -d ',')
  left=${1:-0}; right=${2:-0}; top=${3:-0}; bottom=${4:-0}
  echo "$((w + left + right))x$((h + top + bottom))+$((x - left))+$((y - top))"
}

failures=0
expect() {  # expect WHAT: waits up to 3 s for the fixed rectangle
  i=0
  while :; do
    got=$(outer)
    [ "$got" = "563x412+230+178" ] && { echo "ok: $1: $got"; return; }
    i=$((i + 1))
    if [ $i -gt 30 ]; then echo "FAIL: $1: outer rectangle $got, expected 563x412+230+178"; failures=$((failures + 1)); return; fi
    sleep 0.1
  done
}

expect "after start"
icon_name=$(xprop -id "$window" _NET_WM_ICON_NAME)
echo "$icon_name" | grep -q '"Convert between GB2312 and Big5 code Chinese"' ||
  { echo "FAIL: icon name: $icon_name"; failures=$((failures + 1)); }
xdotool windowmove "$window" 10 20
sleep 0.3
expect "after a move request"
xdotool windowsize "$window" 700 500
sleep 0.3
expect "after a resize request"
# A drag of the title bar, then a double click on it (openbox: maximise).
xdotool mousemove 400 186 mousedown 1 mousemove 450 230 mousemove 500 260 mouseup 1
sleep 0.3
expect "after a drag of the title bar"
xdotool mousemove 400 186 click --repeat 2 --delay 80 1
sleep 0.5
expect "after a double click on the title bar"
openbox --restart >/dev/null 2>&1
sleep 0.5
expect "after the window manager framed it anew"

[ -n "$shot" ] && command -v import >/dev/null 2>&1 && import -window root "$shot"

# Alt+F4 (the window manager's close) ends the program at once, with exit status 0.
xdotool mousemove 400 300 click 1 key alt+F4
i=0
while kill -0 "$gui_pid" 2>/dev/null; do
  i=$((i + 1))
  if [ $i -gt 50 ]; then echo "FAIL: Alt+F4 did not end the program"; failures=$((failures + 1)); break; fi
  sleep 0.1
done
if ! kill -0 "$gui_pid" 2>/dev/null; then
  wait "$gui_pid"; status=$?
  [ $status -eq 0 ] && echo "ok: Alt+F4 ended the program with status 0" ||
    { echo "FAIL: exit status $status after Alt+F4"; cat "$tmp/gui.log"; failures=$((failures + 1)); }
fi
[ $failures -eq 0 ] || exit 1
echo "all placement checks passed"
