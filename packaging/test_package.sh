#!/bin/sh
# Builds the Debian package, installs it into this machine and runs what it installed.
#
#   packaging/test_package.sh [BUILD_DIR]
#
# Without BUILD_DIR a fresh Release build is made in a temporary folder; with it, that folder is
# configured if needed and built.  Needs root (it installs with apt-get) and the packages
# cmake ninja-build dpkg-dev file desktop-file-utils appstream xvfb xdotool x11-utils.
# The package is removed again at the end, whatever the outcome.  Prints one PASS or FAIL line
# per check and exits 1 if any check failed.
# shellcheck disable=SC2015  # pass always succeeds: `check && pass || fail` is an if-else
set -u

src=$(cd "$(dirname "$0")/.." && pwd)
failures=0
tmp=""
installed=0
xvfb_pid=""
gui_pid=""

pass() { echo "PASS: $*"; }
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
# A failure that leaves nothing further worth checking.
fatal() {
  echo "FAIL: $*"
  exit 1
}

cleanup() {
  [ -n "$gui_pid" ] && kill "$gui_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  if [ "$installed" = 1 ]; then
    DEBIAN_FRONTEND=noninteractive apt-get remove -y gbbig >/dev/null 2>&1 ||
      echo "FAIL: apt-get remove -y gbbig"
  fi
  [ -n "$tmp" ] && rm -rf "$tmp"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

[ "$(id -u)" = 0 ] || fatal "must run as root: it installs the package with apt-get"
missing=""
for tool in cmake cpack dpkg-deb dpkg-shlibdeps file readelf ldd desktop-file-validate \
  appstreamcli Xvfb xdotool xprop gzip timeout; do
  command -v "$tool" >/dev/null 2>&1 || missing="$missing $tool"
done
[ -z "$missing" ] || fatal "missing tools:$missing (apt-get install cmake dpkg-dev file \
desktop-file-utils appstream xvfb xdotool x11-utils)"

tmp=$(mktemp -d /tmp/gbbig-package.XXXXXX)
chmod 755 "$tmp"  # apt's download user reads the package from here

# --- Build and package -------------------------------------------------------------------------
if [ $# -ge 1 ]; then
  build=$(mkdir -p "$1" && cd "$1" && pwd)
else
  build=$tmp/build
fi
if [ ! -f "$build/CMakeCache.txt" ]; then
  generator=""
  command -v ninja >/dev/null 2>&1 && generator="-GNinja"
  # shellcheck disable=SC2086
  cmake -S "$src" -B "$build" $generator -DCMAKE_BUILD_TYPE=Release \
    -DGBBIG_BUILD_TESTS=OFF -DGBBIG_BUILD_BENCH=OFF >"$tmp/configure.log" 2>&1 ||
    { cat "$tmp/configure.log"; fatal "configure $build"; }
fi
cmake --build "$build" --parallel "${JOBS:-$(nproc)}" >"$tmp/build.log" 2>&1 ||
  { tail -n 60 "$tmp/build.log"; fatal "build $build"; }
pass "build in $build"

rm -f "$build"/gbbig_*.deb
(cd "$build" && cpack -G DEB) >"$tmp/cpack.log" 2>&1 || { cat "$tmp/cpack.log"; fatal "cpack -G DEB"; }
set -- "$build"/gbbig_*_*.deb
[ $# = 1 ] && [ -f "$1" ] || { cat "$tmp/cpack.log"; fatal "cpack made no single gbbig_*.deb"; }
deb=$1
pass "cpack -G DEB made $(basename "$deb")"

# --- The package's metadata and contents -------------------------------------------------------
field() { dpkg-deb -f "$deb" "$1"; }
version=$(field Version)
[ "$(field Package)" = gbbig ] && [ -n "$version" ] && [ -n "$(field Maintainer)" ] &&
  [ -n "$(field Section)" ] && [ -n "$(field Description)" ] &&
  pass "control fields: gbbig $version, section $(field Section)" ||
  fail "control fields: $(dpkg-deb -f "$deb" Package Version Maintainer Section)"
depends=$(field Depends)
[ -n "$depends" ] || fail "Depends is empty"

dpkg-deb -c "$deb" | awk '{print $NF}' | sed 's|^\./|/|' >"$tmp/contents"
mkdir "$tmp/root" && dpkg-deb -x "$deb" "$tmp/root"
# Every shared library that a packaged program loads directly must come from a package named in
# Depends, or the package does not run on a machine without the build's packages.
depends_names=$(echo "$depends" | tr ',|' '\n' | sed 's/^ *//; s/ .*//')
ok=1
for program in "$tmp"/root/usr/bin/*; do
  for lib in $(readelf -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
    path=$(ldd "$program" | awk -v lib="$lib" '$1 == lib { print $3 }')
    owner=$(dpkg -S "$path" 2>/dev/null || dpkg -S "$(readlink -f "$path")" 2>/dev/null)
    owner=${owner%%:*}
    echo "$depends_names" | grep -qxF "$owner" ||
      { ok=0; fail "$(basename "$program") needs $lib from \"$owner\", not in Depends"; }
  done
done
[ "$ok" = 1 ] && pass "Depends covers every library the programs load: $depends"

ok=1
for path in /usr/bin/gbbig /usr/bin/gbbig-gui \
  /usr/share/applications/gbbig-gui.desktop \
  /usr/share/metainfo/io.github.gbbig.gbbig.metainfo.xml \
  /usr/share/icons/hicolor/32x32/apps/gbbig-gui.png \
  /usr/share/icons/hicolor/128x128/apps/gbbig-gui.png \
  /usr/share/icons/hicolor/256x256/apps/gbbig-gui.png \
  /usr/share/man/man1/gbbig.1.gz /usr/share/man/man1/gbbig-gui.1.gz \
  /usr/share/doc/gbbig/copyright /usr/share/doc/gbbig/changelog.gz; do
  grep -qx "$path" "$tmp/contents" || { ok=0; fail "package lacks $path"; }
done
[ "$ok" = 1 ] && pass "package holds the programs, desktop entry, metainfo, icons, manual pages"

desktop=$tmp/root/usr/share/applications/gbbig-gui.desktop
metainfo=$tmp/root/usr/share/metainfo/io.github.gbbig.gbbig.metainfo.xml
desktop-file-validate "$desktop" >"$tmp/dfv.log" 2>&1 && [ ! -s "$tmp/dfv.log" ] &&
  pass "desktop-file-validate" || { cat "$tmp/dfv.log"; fail "desktop-file-validate"; }
appstreamcli validate --no-net "$metainfo" >"$tmp/asv.log" 2>&1 &&
  pass "appstreamcli validate --no-net" || { cat "$tmp/asv.log"; fail "appstreamcli validate"; }
appstreamcli validate-tree --no-net "$tmp/root" >"$tmp/asvt.log" 2>&1 &&
  pass "appstreamcli validate-tree --no-net (metainfo with its desktop entry)" ||
  { cat "$tmp/asvt.log"; fail "appstreamcli validate-tree"; }
grep -q '<launchable type="desktop-id">gbbig-gui.desktop</launchable>' "$metainfo" &&
  pass "metainfo launches gbbig-gui.desktop" || fail "metainfo launchable is not gbbig-gui.desktop"
icon=$(sed -n 's/^Icon=//p' "$desktop")
wmclass=$(sed -n 's/^StartupWMClass=//p' "$desktop")
# Width and height are the big-endian words at bytes 16 and 20 of a PNG file.
png_size() { od -An -tu1 -j16 -N8 "$1" | awk '{print $1*16777216+$2*65536+$3*256+$4 "x" \
  $5*16777216+$6*65536+$7*256+$8}'; }
for size in 32 128 256; do
  png=$tmp/root/usr/share/icons/hicolor/${size}x${size}/apps/$icon.png
  [ -f "$png" ] && [ "$(png_size "$png")" = "${size}x$size" ] &&
    pass "icon $icon is ${size}x$size" || fail "icon $icon at ${size}x$size: not a ${size}x$size PNG"
done

# --- Install -----------------------------------------------------------------------------------
if dpkg-query -W -f='${Status}' gbbig 2>/dev/null | grep -q "install ok installed"; then
  echo "note: removing the gbbig package installed before this test"
  DEBIAN_FRONTEND=noninteractive apt-get remove -y gbbig >/dev/null 2>&1 ||
    fatal "remove the earlier gbbig"
fi
installed=1
DEBIAN_FRONTEND=noninteractive apt-get install -y "$deb" >"$tmp/install.log" 2>&1 ||
  { cat "$tmp/install.log"; fatal "apt-get install -y ./$(basename "$deb")"; }
pass "apt-get install -y ./$(basename "$deb")"

# --- Run what was installed --------------------------------------------------------------------
gbbig=/usr/bin/gbbig
out=$("$gbbig" --version 2>&1) && [ "$out" = "gbbig $version" ] &&
  pass "gbbig --version: $out" || fail "gbbig --version gave \"$out\", expected \"gbbig $version\""

# Hex bytes of what gbbig writes for the given input bytes (printf escapes).
convert() {
  # shellcheck disable=SC2059  # the input is given as printf escapes
  printf "$2" | "$gbbig" "$1" >"$tmp/conv.out" 2>"$tmp/conv.err" || {
    echo "exit status $?: $(cat "$tmp/conv.err")"
    return
  }
  od -An -tx1 -v "$tmp/conv.out" | tr -s ' \n' '  ' | sed 's/^ //; s/ $//'
}
check_convert() {  # command, input, expected hex, what
  got=$(convert "$1" "$2")
  [ "$got" = "$3" ] && pass "gbbig $1, $4: $got" || fail "gbbig $1, $4: got \"$got\", expected \"$3\""
}
check_convert gb2big 'Hi, 1\r\n2\n' '48 69 2c 20 31 0d 0a 32 0a' "ASCII and line breaks untouched"
check_convert big2gb 'Hi, 1\r\n2\n' '48 69 2c 20 31 0d 0a 32 0a' "ASCII and line breaks untouched"
check_convert gb2big '\326\320\271\372\n' 'a4 a4 b0 ea 0a' "GB2312 zhong guo to Big5"
check_convert big2gb '\244\244\260\352\n' 'd6 d0 b9 fa 0a' "Big5 zhong guo to GB2312"
printf 'a\nb' | "$gbbig" gb2big --crlf -o "$tmp/crlf.txt" &&
  [ "$(od -An -tx1 "$tmp/crlf.txt" | tr -s ' \n' '  ' | sed 's/^ //; s/ $//')" = \
    "61 0d 0a 62 0d 0a" ] && pass "gbbig gb2big --crlf -o FILE" || fail "gbbig gb2big --crlf -o FILE"

# dpkg may be set to leave out manual pages (path-exclude, as in minimal container images).
if grep -hqs '^path-exclude.*/usr/share/man' /etc/dpkg/dpkg.cfg /etc/dpkg/dpkg.cfg.d/*; then
  echo "SKIP: installed manual pages (dpkg excludes /usr/share/man here; the package holds them)"
else
  for page in gbbig gbbig-gui; do
    file=/usr/share/man/man1/$page.1.gz
    gzip -t "$file" 2>/dev/null && gzip -dc "$file" | grep -q '^\.TH ' &&
      gzip -dc "$file" | grep -q '^\.SH SYNOPSIS' &&
      pass "manual page $file installed" || fail "manual page $file missing or not a manual page"
  done
fi
[ -f /usr/share/applications/gbbig-gui.desktop ] &&
  [ -f /usr/share/icons/hicolor/32x32/apps/"$icon".png ] &&
  pass "desktop entry and icon installed" || fail "desktop entry or icon not installed"

# The window program offscreen: still running when timeout stops it (124) means it came up.
QT_QPA_PLATFORM=offscreen timeout 3 /usr/bin/gbbig-gui >"$tmp/gui.log" 2>&1
status=$?
[ "$status" = 124 ] && pass "gbbig-gui runs offscreen" ||
  { cat "$tmp/gui.log"; fail "gbbig-gui offscreen ended with status $status before the timeout"; }

# On a real X server the window's class must be the desktop entry's StartupWMClass, or task bars
# do not match the window to its entry.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$tmp/display" 2>"$tmp/xvfb.log" &
xvfb_pid=$!
i=0
while [ ! -s "$tmp/display" ] && [ $i -lt 100 ]; do
  sleep 0.1
  i=$((i + 1))
done
if [ -s "$tmp/display" ]; then
  DISPLAY=:$(cat "$tmp/display")
  export DISPLAY
  /usr/bin/gbbig-gui >"$tmp/gui-x.log" 2>&1 &
  gui_pid=$!
  window=$(timeout 10 xdotool search --sync --name '^Convert between Gb2312 and Big code Chinese$' |
    head -n 1)
  class=""
  [ -n "$window" ] && class=$(xprop -id "$window" WM_CLASS | sed -n 's/.*", "\(.*\)"$/\1/p')
  [ -n "$class" ] && [ "$class" = "$wmclass" ] &&
    pass "window class \"$class\" is the desktop entry's StartupWMClass" ||
    { cat "$tmp/gui-x.log"; fail "window class \"$class\", StartupWMClass \"$wmclass\""; }
  kill "$gui_pid" 2>/dev/null
  wait "$gui_pid" 2>/dev/null
  gui_pid=""
else
  cat "$tmp/xvfb.log"
  fail "Xvfb did not start"
fi
kill "$xvfb_pid" 2>/dev/null
wait "$xvfb_pid" 2>/dev/null
xvfb_pid=""

# --- Remove ------------------------------------------------------------------------------------
DEBIAN_FRONTEND=noninteractive apt-get remove -y gbbig >"$tmp/remove.log" 2>&1 && installed=0 &&
  [ ! -e /usr/bin/gbbig ] && [ ! -e /usr/bin/gbbig-gui ] &&
  pass "apt-get remove -y gbbig" || { cat "$tmp/remove.log"; fail "apt-get remove -y gbbig"; }

if [ "$failures" = 0 ]; then
  echo "PASS: package test"
else
  echo "FAIL: package test, $failures check(s) failed"
  exit 1
fi
