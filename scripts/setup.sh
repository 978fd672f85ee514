#!/usr/bin/env bash
# Installs what the project needs from Debian's archive, builds it, and then
#   start: builds only the tool, the simulator and kr400m-cli, and starts the
#          simulator and the tool (under Xvfb when there is no display,
#          saving a screenshot to build/screenshot.png)
#   test:  builds everything and runs every test
#   build: builds everything (programs, tests, benchmarks, the package's files)
set -euo pipefail
cd "$(dirname "$0")/.."
mode=${1:-build}

packages=(cmake g++ make ninja-build pkg-config qt6-base-dev qt6-serialport-dev libjpeg-dev libudev-dev
          fonts-liberation xvfb xauth x11-utils xdotool imagemagick clang libclang-rt-14-dev
          dpkg-dev file lintian appstream man-db
          libyaml-cpp-dev libmicrohttpd-dev prometheus-cpp-dev prometheus)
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
if [ "$mode" = start ]; then
  # The window shows without waiting for every test and benchmark to compile;
  # the command-line program comes along, to be tried on the same gateway.
  cmake --build "$build" -j"$(nproc)" --target kr400m kr400m-sim kr400m-cli kr400m-exporter
else
  cmake --build "$build" -j"$(nproc)"
fi

case "$mode" in
  build) ;;
  test)
    export QT_QPA_PLATFORM=offscreen QTEST_FUNCTION_TIMEOUT=60000
    ctest --test-dir "$build" --output-on-failure -j2
    ;;
  start)
    # A simulated gateway to talk to: a pseudo-terminal and 127.0.0.1:7000.
    sim_log=$build/kr400m-sim.log
    "$build/sim/kr400m-sim" --listen 127.0.0.1:7000 --link "$build/gateway-pty" >"$sim_log" 2>&1 &
    sim_pid=$!
    trap 'kill $sim_pid 2>/dev/null || true' EXIT
    for _ in $(seq 50); do grep -q '^tcp:' "$sim_log" 2>/dev/null && break; sleep 0.1; done
    pty=$(sed -n 's/^serial: //p' "$sim_log" | head -n 1)
    echo "Simulated gateway running (its log: $sim_log). To connect the tool to it:"
    echo "  serial: type $pty (or $build/gateway-pty) into \"Port Number:\" and press \"Open\""
    echo "  TCP:    choose \"IP Network Communication\", type 127.0.0.1 into \"Target IP Address:\", press \"Connect\""
    echo "From a terminal: $build/cli/kr400m-cli --tcp 127.0.0.1 scan   (or --serial $build/gateway-pty)"
    if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
      "$build/kr400m"
      exit 0
    fi
    echo "No display: running the tool under Xvfb; a screenshot goes to $build/screenshot.png"
    # The window opens at (232, 224) with 1183 x 687: the screen must hold it.
    xvfb-run -a -s "-screen 0 1600x1000x24" bash -c '
      "$0/kr400m" & pid=$!
      win=$(xdotool search --sync --onlyvisible --name "KR400-M" | head -n 1)
      sleep 1; import -window "$win" "$0/screenshot.png"
      echo "Screenshot saved to $0/screenshot.png; the tool keeps running under Xvfb (Ctrl-C ends it)"
      wait $pid' "$build"
    ;;
  *) echo "usage: $0 [build|test|start]" >&2; exit 2 ;;
esac
