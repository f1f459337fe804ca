#!/bin/sh
# The fixed size and place under a real X server with a window manager: Xvfb and the window
# manager, started here and stopped again.  The window's outer rectangle, frame and title bar
# included, must be 563x412 at the centre of the 1024x768 screen, (230, 178), after the start, a
# move request, a resize request, a drag of the title bar (also followed by a resize request)
# and a double click on it; Alt+F4 ends the program with status 0.
# With "iconic" the program starts with -iconic: the window must wait as a minimised (iconic)
# entry, unmapped and not active, and show at the fixed rectangle in the normal state once
# restored; the checks above follow.
# With "scaled" the program runs at QT_SCALE_FACTOR=2: the window, 1126x824 pixels, is too
# large for the screen and must stand at its top-left corner, title bar on the screen, through
# the same checks (there the title bar is at the screen's top, title_y below).
# Usage: test_placement_x11.sh PATH/TO/gbbig-gui [openbox|xfwm4|fluxbox [iconic|scaled]]
# With SHOT=FILE.png in the environment it takes a picture of the screen before closing.
# Exit 77 (skipped) when Xvfb, the window manager, xdotool or xwininfo is missing.
gui=$1
wm=${2:-openbox}
iconic=$3
case $wm in
  openbox) wm_tools="openbox" ;;
  xfwm4) wm_tools="xfwm4 dbus-run-session" ;;
  fluxbox) wm_tools="fluxbox" ;;
  *) echo "unknown window manager $wm"; exit 2 ;;
esac
for tool in Xvfb xdotool xwininfo xprop $wm_tools; do
  command -v "$tool" >/dev/null 2>&1 || { echo "skipped: $tool is not installed"; exit 77; }
done

pids=""     # stopped at the end, in this order
waited=""   # ending by themselves once those are stopped
cleanup() {
  for pid in $pids; do kill "$pid" 2>/dev/null; done
  for pid in $pids $waited; do wait "$pid" 2>/dev/null; done
  # xfwm4's settings daemon may still write its files for a moment.
  [ -n "$tmp" ] && { rm -rf "$tmp" 2>/dev/null || { sleep 0.5; rm -rf "$tmp"; }; }
}
trap cleanup EXIT INT TERM

tmp=$(mktemp -d)
# Xvfb picks a free display number itself and writes it once it listens (several tests may
# start servers at the same moment).
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$tmp/display" >"$tmp/xvfb.log" 2>&1 &
pids="$!"
i=0
until [ -s "$tmp/display" ]; do
  i=$((i + 1)); [ $i -gt 100 ] && { echo "Xvfb did not start"; cat "$tmp/xvfb.log"; exit 1; }
  sleep 0.1
done
DISPLAY=:$(cat "$tmp/display")
export DISPLAY
# The window manager keeps its settings in a home of its own, with its defaults; fluxbox sets
# no wallpaper (fbsetbg's complaints would open windows of their own).
mkdir -p "$tmp/home/.fluxbox"
echo "background: none" >"$tmp/home/.fluxbox/overlay"
case $wm in
  openbox) HOME="$tmp/home" openbox >"$tmp/wm.log" 2>&1 & ;;
  # Without the accessibility bus (a daemon of its own); xfwm4's own pid is kept so that its
  # end, not a signal to dbus-run-session, ends the session and its bus with it.
  xfwm4) HOME="$tmp/home" NO_AT_BRIDGE=1 dbus-run-session -- \
           sh -c 'echo $$ >"$1"; exec xfwm4 --compositor=off' sh "$tmp/xfwm4.pid" \
           >"$tmp/wm.log" 2>&1 & ;;
  fluxbox) HOME="$tmp/home" fluxbox >"$tmp/wm.log" 2>&1 & ;;
esac
wm_pid=$!
if [ "$wm" = xfwm4 ]; then
  waited="$wm_pid"
  i=0
  until [ -s "$tmp/xfwm4.pid" ]; do
    i=$((i + 1))
    [ $i -gt 100 ] && { echo "xfwm4 did not start"; cat "$tmp/wm.log"; kill "$wm_pid"; exit 1; }
    sleep 0.1
  done
  wm_pid=$(cat "$tmp/xfwm4.pid")
fi
pids="$wm_pid $pids"
i=0
until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do
  i=$((i + 1)); [ $i -gt 100 ] && { echo "$wm did not start"; cat "$tmp/wm.log"; exit 1; }
  sleep 0.1
done
echo "window manager: $wm"

unset WAYLAND_DISPLAY
want="563x412+230+178"
if [ "$iconic" = scaled ]; then
  want="1126x824+0+0"
  QT_SCALE_FACTOR=2 QT_QPA_PLATFORM=xcb "$gui" >"$tmp/gui.log" 2>&1 &
  visible="--onlyvisible"
elif [ "$iconic" = iconic ]; then
  QT_QPA_PLATFORM=xcb "$gui" -iconic >"$tmp/gui.log" 2>&1 &
  visible=""
else
  QT_QPA_PLATFORM=xcb "$gui" >"$tmp/gui.log" 2>&1 &
  visible="--onlyvisible"
fi
gui_pid=$!
pids="$gui_pid $pids"

window=""
i=0
while [ -z "$window" ]; do
  i=$((i + 1)); [ $i -gt 300 ] && { echo "the window did not appear"; cat "$tmp/gui.log"; exit 1; }
  sleep 0.1
  # shellcheck disable=SC2086
  window=$(xdotool search $visible --name '^Convert between Gb2312 and Big code Chinese$' 2>/dev/null | head -n 1)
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

# Whether an outer rectangle WxH+X+Y is the one wanted.  Scaled, Qt rounds the frame's
# extents to whole logical pixels: the size may lack up to 4 pixels and the corner lie up to 2
# pixels right of and below the screen's top-left corner, so the title bar is on the screen.
fits() {
  [ "$iconic" = scaled ] || { [ "$1" = "$want" ]; return; }
  echo "$1" | tr 'x+' '  ' | {
    read -r w h x y
    [ $((1126 - w)) -ge 0 ] && [ $((1126 - w)) -le 4 ] && [ $((824 - h)) -ge 0 ] &&
      [ $((824 - h)) -le 4 ] && [ "$x" -ge 0 ] && [ "$x" -le 2 ] && [ "$y" -ge 0 ] && [ "$y" -le 2 ]
  }
}

failures=0
expect() {  # expect WHAT: waits up to 3 s for the fixed rectangle
  i=0
  while :; do
    got=$(outer)
    fits "$got" && { echo "ok: $1: $got"; return; }
    i=$((i + 1))
    if [ $i -gt 30 ]; then echo "FAIL: $1: outer rectangle $got, expected $want"; failures=$((failures + 1)); return; fi
    sleep 0.1
  done
}

if [ "$iconic" = iconic ]; then
  # The window manager has taken the window as iconic: WM_STATE says so, nothing shows, and
  # the window is not the active one.
  i=0
  until xprop -id "$window" WM_STATE 2>/dev/null | grep -q 'window state: Iconic'; do
    i=$((i + 1))
    [ $i -gt 50 ] && { echo "FAIL: not iconic: $(xprop -id "$window" WM_STATE)"; exit 1; }
    sleep 0.1
  done
  sleep 0.5
  xwininfo -id "$window" | grep -q 'Map State: IsViewable' && { echo "FAIL: iconic yet shown"; exit 1; }
  xprop -root _NET_ACTIVE_WINDOW | grep -qiw "$(printf '0x%x' "$window")" &&
    { echo "FAIL: iconic yet active"; exit 1; }
  echo "ok: started iconic, not shown, not active"
  xdotool windowactivate "$window" 2>/dev/null || xdotool windowmap "$window"
  i=0
  until xwininfo -id "$window" | grep -q 'Map State: IsViewable'; do
    i=$((i + 1)); [ $i -gt 50 ] && { echo "FAIL: not restored"; exit 1; }
    sleep 0.1
  done
  state=$(xprop -id "$window" _NET_WM_STATE)
  echo "$state" | grep -q '_NET_WM_STATE_HIDDEN\|_NET_WM_STATE_MAXIMIZED' &&
    { echo "FAIL: restored, but not in the normal state: $state"; exit 1; }
fi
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
# A drag of the title bar, then a double click on it (openbox, xfwm4: maximise; fluxbox:
# shade, and a second double click unshades).  The title bar is the frame's top extent.
title_y=$(($(echo "$want" | cut -d+ -f3) + $(xprop -id "$window" _NET_FRAME_EXTENTS | sed -n 's/.*= *//p' | cut -d, -f3) / 2))
# Pauses as a hand makes them: xfwm4 takes a quick drag for a click.
xdotool mousemove 400 $title_y mousedown 1 sleep 0.2 mousemove 450 $((title_y + 40)) sleep 0.2 \
  mousemove 520 $((title_y + 100)) sleep 0.2 mouseup 1
sleep 0.3
expect "after a drag of the title bar"
# A resize request after a drag.
xdotool mousemove 400 $title_y mousedown 1 sleep 0.2 mousemove 450 $((title_y + 40)) sleep 0.2 \
  mousemove 520 $((title_y + 100)) sleep 0.2 mouseup 1 sleep 0.05
xdotool windowsize "$window" 700 500
sleep 0.3
expect "after a drag of the title bar and a resize request"
xdotool mousemove 400 $title_y click --repeat 2 --delay 80 1
sleep 0.5
[ "$wm" = fluxbox ] && { xdotool click --repeat 2 --delay 80 1; sleep 0.5; }
expect "after a double click on the title bar"
# (Not scaled: there Qt's rounded frame extents can miss openbox's new frame for a while.)
if [ "$wm" = openbox ] && [ "$iconic" != scaled ]; then
  HOME="$tmp/home" openbox --restart >/dev/null 2>&1
  sleep 0.5
  expect "after the window manager framed it anew"
fi

[ -n "$SHOT" ] && command -v import >/dev/null 2>&1 && import -window root "$SHOT"

# Alt+F4 (the window manager's close) ends the program at once, with exit status 0.  The key
# goes to the window manager's bindings, which a restarted window manager sets up only after
# it has framed the windows again, and to the active window: the window is clicked and waited
# for as the active one, and the key is sent again, up to three times, while the program runs.
xdotool mousemove 400 300 click 1
i=0
until [ "$(xdotool getactivewindow 2>/dev/null)" = "$window" ] || [ $i -gt 30 ]; do
  i=$((i + 1)); sleep 0.1
done
tries=0
while kill -0 "$gui_pid" 2>/dev/null && [ $tries -lt 3 ]; do
  tries=$((tries + 1))
  xdotool key alt+F4
  i=0
  while kill -0 "$gui_pid" 2>/dev/null && [ $i -lt 50 ]; do
    i=$((i + 1)); sleep 0.1
  done
done
if kill -0 "$gui_pid" 2>/dev/null; then
  echo "FAIL: Alt+F4 did not end the program"; failures=$((failures + 1))
fi
if ! kill -0 "$gui_pid" 2>/dev/null; then
  wait "$gui_pid"; status=$?
  [ $status -eq 0 ] && echo "ok: Alt+F4 ended the program with status 0" ||
    { echo "FAIL: exit status $status after Alt+F4"; failures=$((failures + 1)); }
fi
[ $failures -eq 0 ] || exit 1
echo "all placement checks passed"
