#!/usr/bin/env bash
# Builds the Debian package from an already built tree into a temporary folder and checks
# what it would put on a machine: the programs with their manual pages, the menu entry,
# both icons, the AppStream metadata, the copyright file and changelog, and the
# dependencies apt must pull in; then lintian must report nothing (no error, no warning)
# and appstreamcli must accept the metadata. Installs nothing.
#   check_package.sh BUILD_DIR SOURCE_DIR APP_ID PROGRAM...
set -euo pipefail
build=$1
source=$2
app_id=$3
shift 3
programs=("$@")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail=0
problem() { echo "FAIL: $*" >&2; fail=1; }

for tool in lintian appstreamcli man; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (scripts/setup.sh installs it)" >&2; exit 1; }
done

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work" >"$work/cpack.log" 2>&1 || {
  cat "$work/cpack.log" >&2; echo "FAIL: cpack could not build the package" >&2; exit 1; }

shopt -s nullglob
debs=("$work"/kr400m_*_amd64.deb)
[ ${#debs[@]} -eq 1 ] || { ls -l "$work" >&2; echo "FAIL: expected one kr400m_<version>_amd64.deb" >&2; exit 1; }
deb=${debs[0]}
echo "package: $(basename "$deb")"

# Contents: "mode owner size date time ./path", the path being the last field.
dpkg-deb -c "$deb" | awk '{print $NF}' | sed 's|^\./||' >"$work/contents"
expected=(usr/share/applications/$app_id.desktop
          usr/share/metainfo/$app_id.metainfo.xml
          usr/share/icons/hicolor/32x32/apps/kr400m.png
          usr/share/icons/hicolor/scalable/apps/kr400m.svg
          usr/share/doc/kr400m/copyright
          usr/share/doc/kr400m/changelog.gz)
for prog in "${programs[@]}"; do
  expected+=(usr/bin/$prog usr/share/man/man1/$prog.1.gz)
  # The exporter comes with a sample configuration and a Prometheus scrape configuration.
  if [ "$prog" = kr400m-exporter ]; then
    expected+=(usr/share/doc/kr400m/examples/kr400m-exporter.yml usr/share/doc/kr400m/examples/prometheus-kr400m.yml)
  fi
done
for f in "${expected[@]}"; do
  grep -qxF "$f" "$work/contents" || problem "package lacks $f"
done
# No program beyond those named (each would need its manual page).
for f in $(grep '^usr/bin/.' "$work/contents"); do
  printf '%s\n' "${programs[@]}" | grep -qxF "${f#usr/bin/}" || problem "unexpected program $f"
done
# Nothing outside /usr (no stray build paths, no /usr/local).
if grep -vE '^(usr(/.*)?)?$' "$work/contents" | grep -q .; then
  problem "files outside /usr: $(grep -vE '^(usr(/.*)?)?$' "$work/contents" | tr '\n' ' ')"
fi
grep -q '^usr/local' "$work/contents" && problem "files under /usr/local"

# The programs must be executable and the icon files what their names say.
mkdir "$work/root"
dpkg-deb -x "$deb" "$work/root"
for prog in "${programs[@]}"; do
  f="$work/root/usr/bin/$prog"
  [ -e "$f" ] && [ ! -x "$f" ] && problem "usr/bin/$prog is not executable"
done
png="$work/root/usr/share/icons/hicolor/32x32/apps/kr400m.png"
[ -f "$png" ] && { file -b "$png" | grep -q '^PNG image data, 32 x 32' || problem "32x32 icon is not a 32 x 32 PNG: $(file -b "$png")"; }
svg="$work/root/usr/share/icons/hicolor/scalable/apps/kr400m.svg"
[ -f "$svg" ] && { grep -q '<svg' "$svg" || problem "scalable icon is not an SVG"; }

# Menu entry: starts the installed program by name, with the installed icon.
desktop="$work/root/usr/share/applications/$app_id.desktop"
if [ -f "$desktop" ]; then
  for line in '[Desktop Entry]' 'Type=Application' 'Exec=kr400m' 'Icon=kr400m' 'Terminal=false'; do
    grep -qxF "$line" "$desktop" || problem "desktop entry lacks the line '$line'"
  done
  grep -qE '^Name=.+' "$desktop" || problem "desktop entry has no Name"
  grep -qE '^Comment=.+' "$desktop" || problem "desktop entry has no Comment"
  grep -qE '^Categories=(.*;)?Utility;(.*;)?$' "$desktop" || problem "desktop entry is not in Utility"
  grep -qE '^Categories=(.*;)?Engineering;(.*;)?$' "$desktop" || problem "desktop entry is not in Engineering"
fi

# Manual pages: "man PROGRAM" finds each one in the package, and each has its sections.
for prog in "${programs[@]}"; do
  page=$(MANPATH="$work/root/usr/share/man" man -w "$prog" 2>/dev/null || true)
  [ "$page" = "$work/root/usr/share/man/man1/$prog.1.gz" ] || { problem "man $prog does not find its page (${page:-nothing})"; continue; }
  MANWIDTH=80 man -l "$page" 2>"$work/man.err" >"$work/man.txt" || problem "man $prog fails: $(cat "$work/man.err")"
  sections=(NAME SYNOPSIS DESCRIPTION OPTIONS FILES)
  [ "$prog" != kr400m ] && sections+=(EXAMPLE)
  for section in "${sections[@]}"; do
    grep -qx "$section" "$work/man.txt" || problem "man $prog has no $section section"
  done
  grep -qE "^ +$prog +- " "$work/man.txt" || problem "man $prog: NAME does not begin with '$prog - '"
done

# Copyright file in the machine-readable format, naming the licence of LICENSE.
copyright="$work/root/usr/share/doc/kr400m/copyright"
if [ -f "$copyright" ]; then
  head -n 1 "$copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
    problem "copyright file is not in the machine-readable format"
  grep -qx 'Copyright: 2026 the kr400m developers' "$copyright" || problem "copyright file lacks the copyright line"
  grep -qx 'License: Expat' "$copyright" || problem "copyright file does not name the Expat (MIT) licence"
  # Its licence text is LICENSE's, word for word.
  diff <(sed -n '/^ Permission is hereby granted/,$p' "$copyright" | sed 's/^ //; s/^\.$//') \
       <(sed -n '/^Permission is hereby granted/,$p' "$source/LICENSE") >/dev/null ||
    problem "copyright file's licence text differs from LICENSE"
fi
# The changelog's newest entry is this version.
changelog="$work/root/usr/share/doc/kr400m/changelog.gz"
if [ -f "$changelog" ]; then
  gzip -dc "$changelog" >"$work/changelog"
  newest=$(dpkg-parsechangelog -l "$work/changelog" -S Version)
  [ "$newest" = "$(dpkg-deb -f "$deb" Version)" ] ||
    problem "changelog's newest entry is $newest, the package is $(dpkg-deb -f "$deb" Version)"
fi

# AppStream metadata: valid, for this menu entry, naming every program and this version,
# its screenshots the pictures in docs/.
metainfo="$work/root/usr/share/metainfo/$app_id.metainfo.xml"
if [ -f "$metainfo" ]; then
  appstreamcli validate --no-net "$metainfo" >"$work/appstream.log" 2>&1 ||
    problem "appstreamcli rejects the metadata: $(cat "$work/appstream.log")"
  grep -qF "<id>$app_id</id>" "$metainfo" || problem "metadata id is not $app_id"
  grep -qF "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$metainfo" ||
    problem "metadata does not launch $app_id.desktop"
  for prog in "${programs[@]}"; do
    grep -qF "<binary>$prog</binary>" "$metainfo" || problem "metadata does not name $prog"
  done
  grep -qF "<release version=\"$(dpkg-deb -f "$deb" Version)\"" "$metainfo" || problem "metadata lacks this release"
  shots=$(grep -oE '<image>[^<]*</image>' "$metainfo" | sed -E 's|.*/docs/([^/<]+)</image>|\1|')
  [ -n "$shots" ] || problem "metadata has no screenshots"
  for shot in $shots; do
    [ -f "$source/docs/$shot" ] || problem "metadata shows $shot, which docs/ does not hold"
  done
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

# lintian: nothing at all of error or warning level. As root, as in CI, it says so on
# standard error; only its tags count, and its exit status when it reports none.
status=0
lintian --fail-on error,warning --tag-display-limit 0 "$deb" >"$work/lintian.log" 2>"$work/lintian.err" || status=$?
grep -vE '^running with root privileges is not recommended!$' "$work/lintian.err" >&2 || true
if grep -qE '^[EW]: ' "$work/lintian.log"; then
  problem "lintian reports errors or warnings:"; grep -E '^[EW]: ' "$work/lintian.log" >&2
elif [ $status -ne 0 ]; then
  problem "lintian failed (exit status $status)"
fi
echo "lintian: $(grep -cE '^[EW]: ' "$work/lintian.log" || true) errors and warnings"
grep -E '^[IPX]: ' "$work/lintian.log" || true

[ $fail -eq 0 ] && echo "package contents, manual pages, metadata and dependencies as expected; lintian clean"
exit $fail
