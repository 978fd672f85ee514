#!/usr/bin/env bash
# Screenshots of the window under Xvfb at 1x (1280x800 screen) and under
# QT_SCALE_FACTOR=2 (2560x1600 screen), for docs/.
#   packaging/screenshots.sh PROGRAM OUTDIR
# There is no window manager under Xvfb: the window is moved to the screen's
# corner so that all of it is on the screen, and only the window is captured.
set -euo pipefail
program=$(readlink -f "$1")
out=$(readlink -f "$2")
mkdir -p "$out"

shoot() { # scale screen file
  env -u QT_QPA_PLATFORM QT_SCALE_FACTOR="$1" \
    xvfb-run -a -s "-screen 0 $2x24" bash -c '
      "$0" & pid=$!
      win=$(xdotool search --sync --onlyvisible --name "KR400-M" | head -1)
      xdotool windowmove "$win" 0 0
      sleep 1.5
      import -window "$win" "$1"
      kill $pid; wait $pid 2>/dev/null || true' "$program" "$3"
  echo "$3: $(identify -format "%wx%h" "$3")"
}

shoot 1 1280x800 "$out/window-1x.png"
shoot 2 2560x1600 "$out/window-2x.png"
