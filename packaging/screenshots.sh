#!/usr/bin/env bash
# Screenshots of the window under Xvfb for docs/: at 1x (1280x800 screen) each
# of the three pages, and under QT_SCALE_FACTOR=2 (2560x1600 screen) the first.
#   packaging/screenshots.sh PROGRAM OUTDIR
# Makes window-1x.png and window-system.png (the first page), window-channel.png,
# window-hart.png and window-2x.png.
# There is no window manager under Xvfb: the window is moved to the screen's
# corner so that all of it is on the screen, and only the window is captured.
# The other pages are shown by clicking their tabs, which lie at the same
# place in every run: the tab bar's left end at (8, 40), 21 pixels high.
set -euo pipefail
program=$(readlink -f "$1")
out=$(readlink -f "$2")
mkdir -p "$out"

shoot() { # scale screen file [tab-x file]...
  local scale=$1 screen=$2
  shift 2
  env -u QT_QPA_PLATFORM QT_SCALE_FACTOR="$scale" \
    xvfb-run -a -s "-screen 0 ${screen}x24" bash -c '
      scale=$1 first=$2; shift 2
      "$0" & pid=$!
      win=$(timeout 30 xdotool search --sync --onlyvisible --name "KR400-M" | head -1)
      [ -n "$win" ] || { echo "the window did not show" >&2; kill $pid; exit 1; }
      xdotool windowmove "$win" 0 0
      sleep 1.5
      import -window "$win" "$first"
      while [ $# -ge 2 ]; do
        xdotool mousemove --window "$win" $(($1 * scale)) $((50 * scale)) click 1
        sleep 0.7
        import -window "$win" "$2"
        shift 2
      done
      kill $pid; wait $pid 2>/dev/null || true' "$program" "$scale" "$@"
  for f in "$1" "${@:3}"; do
    case $f in *.png) echo "$f: $(identify -format "%wx%h" "$f")" ;; esac
  done
}

# Tab centres at 1x: "Channel Parameter" at x 183, "Transparent Transmission Test" at x 330.
shoot 1 1280x800 "$out/window-1x.png" 183 "$out/window-channel.png" 330 "$out/window-hart.png"
cp "$out/window-1x.png" "$out/window-system.png"
echo "$out/window-system.png: the first page, as window-1x.png"
shoot 2 2560x1600 "$out/window-2x.png"
