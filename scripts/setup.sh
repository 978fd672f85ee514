#!/usr/bin/env bash
# Installs what the project needs from Debian's archive, builds it, and then
#   start: starts the tool (under Xvfb when there is no display, saving a
#          screenshot to build/screenshot.png)
#   test:  runs every test
#   build: only builds
set -euo pipefail
cd "$(dirname "$0")/.."
mode=${1:-build}

packages=(cmake g++ make ninja-build pkg-config qt6-base-dev qt6-serialport-dev libjpeg-dev
          fonts-liberation xvfb xauth x11-utils xdotool imagemagick clang libclang-rt-14-dev
          dpkg-dev file)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO=sudo
  $SUDO apt-get update -q
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

build=${KR_BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)"

case "$mode" in
  build) ;;
  test)
    export QT_QPA_PLATFORM=offscreen QTEST_FUNCTION_TIMEOUT=60000
    ctest --test-dir "$build" --output-on-failure -j2
    ;;
  start)
    if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
      exec "$build/kr400m"
    fi
    echo "No display: running the tool under Xvfb; a screenshot goes to $build/screenshot.png"
    xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
      "$0/kr400m" & pid=$!
      xdotool search --sync --onlyvisible --name "KR400-M" >/dev/null
      sleep 1; import -window root "$0/screenshot.png"
      echo "screenshot saved; the tool keeps running under Xvfb (Ctrl-C ends it)"
      wait $pid' "$build"
    ;;
  *) echo "usage: $0 [build|test|start]" >&2; exit 2 ;;
esac
