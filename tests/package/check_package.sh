#!/usr/bin/env bash
# Builds the Debian package from an already built tree into a temporary folder and checks
# what it would put on a machine: the programs, the menu entry, both icons, and the
# dependencies apt must pull in. Installs nothing.
#   check_package.sh BUILD_DIR with-sim|without-sim
set -euo pipefail
build=$1
sim=${2:-without-sim}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail=0
problem() { echo "FAIL: $*" >&2; fail=1; }

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work" >"$work/cpack.log" 2>&1 || {
  cat "$work/cpack.log" >&2; echo "FAIL: cpack could not build the package" >&2; exit 1; }

shopt -s nullglob
debs=("$work"/kr400m_*_amd64.deb)
[ ${#debs[@]} -eq 1 ] || { ls -l "$work" >&2; echo "FAIL: expected one kr400m_<version>_amd64.deb" >&2; exit 1; }
deb=${debs[0]}
echo "package: $(basename "$deb")"

# Contents: "mode owner size date time ./path", the path being the last field.
dpkg-deb -c "$deb" | awk '{print $NF}' | sed 's|^\./||' >"$work/contents"
expected=(usr/bin/kr400m
          usr/share/applications/kr400m.desktop
          usr/share/icons/hicolor/32x32/apps/kr400m.png
          usr/share/icons/hicolor/scalable/apps/kr400m.svg)
[ "$sim" = with-sim ] && expected+=(usr/bin/kr400m-sim)
for f in "${expected[@]}"; do
  grep -qxF "$f" "$work/contents" || problem "package lacks $f"
done
# Nothing outside /usr (no stray build paths, no /usr/local).
if grep -vE '^(usr(/.*)?)?$' "$work/contents" | grep -q .; then
  problem "files outside /usr: $(grep -vE '^(usr(/.*)?)?$' "$work/contents" | tr '\n' ' ')"
fi
grep -q '^usr/local' "$work/contents" && problem "files under /usr/local"

# The programs must be executable and the icon files what their names say.
mkdir "$work/root"
dpkg-deb -x "$deb" "$work/root"
for prog in kr400m kr400m-sim; do
  f="$work/root/usr/bin/$prog"
  [ -e "$f" ] && [ ! -x "$f" ] && problem "usr/bin/$prog is not executable"
done
png="$work/root/usr/share/icons/hicolor/32x32/apps/kr400m.png"
[ -f "$png" ] && { file -b "$png" | grep -q '^PNG image data, 32 x 32' || problem "32x32 icon is not a 32 x 32 PNG: $(file -b "$png")"; }
svg="$work/root/usr/share/icons/hicolor/scalable/apps/kr400m.svg"
[ -f "$svg" ] && { grep -q '<svg' "$svg" || problem "scalable icon is not an SVG"; }

# Menu entry: starts the installed program by name, with the installed icon.
desktop="$work/root/usr/share/applications/kr400m.desktop"
if [ -f "$desktop" ]; then
  for line in '[Desktop Entry]' 'Type=Application' 'Exec=kr400m' 'Icon=kr400m' 'Terminal=false'; do
    grep -qxF "$line" "$desktop" || problem "desktop entry lacks the line '$line'"
  done
  grep -qE '^Name=.+' "$desktop" || problem "desktop entry has no Name"
  grep -qE '^Comment=.+' "$desktop" || problem "desktop entry has no Comment"
  grep -qE '^Categories=(.*;)?Utility;(.*;)?$' "$desktop" || problem "desktop entry is not in Utility"
  grep -qE '^Categories=(.*;)?Engineering;(.*;)?$' "$desktop" || problem "desktop entry is not in Engineering"
fi

# Control fields.
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
# Split "a (>= 1), b | c" into bare package names, one per line.
tr ',|' '\n\n' <<<"$depends" | sed -E 's/\(.*\)//; s/^ +//; s/ +$//' | sed '/^$/d' >"$work/depends"
for p in libqt6widgets6 libqt6gui6 libqt6core6 libjpeg62-turbo fonts-liberation; do
  grep -qxF "$p" "$work/depends" || problem "Depends lacks $p"
done
[ "$(dpkg-deb -f "$deb" Package)" = kr400m ] || problem "Package is not kr400m"
[ "$(dpkg-deb -f "$deb" Architecture)" = amd64 ] || problem "Architecture is not amd64"
for field in Version Maintainer Section Description; do
  [ -n "$(dpkg-deb -f "$deb" "$field")" ] || problem "control field $field is empty"
done

[ $fail -eq 0 ] && echo "package contents and dependencies as expected"
exit $fail
