#!/usr/bin/env bash
# Prints this machine's figures for the tool:
#   - time from process start to the window shown, under Xvfb, median of
#     several runs, beside a bare Qt 6 window measured the same way;
#   - resident memory after start (VmRSS of the shown window);
#   - the CPU time the window uses while left alone;
#   - resident memory after 2,000 exchanges on each link;
#   - the exchange overhead beyond the prescribed waits;
#   - how the window answers under a busy serial line (a block every 150 ms);
#   - kr400m-cli: scan of 32 channels (tags and status included) over each
#     link, info of a HART 7 and a HART 5 instrument over TCP, its own time per
#     exchange, start-up and peak memory beside a bare QCoreApplication;
#   - kr400m-exporter: a probe of a 32-channel gateway beside kr400m-cli scan,
#     ten gateways at once beside one, idle CPU and memory beside a bare
#     QCoreApplication;
#   - kr400m-cli watch --every 1 of 32 channels: the period's mean, spread
#     and drift beside a loop of scan and sleep 1.
#   bench/run-benchmarks.sh [RUNS]          (default 7 start-ups each)
#   KR_BUILD_DIR (default build), KR_OVERHEAD_RUNS (default 50),
#   KR_CLI_RUNS (default 7), KR_EXPORTER_RUNS (default 7), KR_WATCH_ROUNDS (default 30)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-7}
build=${KR_BUILD_DIR:-build}

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target kr400m bench_bare_window bench_memory_after_exchanges bench_exchange_overhead \
  bench_busy_line kr400m-cli bench_bare_core bench_cli kr400m-exporter bench_bare_idle_core bench_exporter bench_watch >/dev/null

echo "kr400m benchmarks, $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores, $(. /etc/os-release; echo "$PRETTY_NAME"), Qt $(pkg-config --modversion Qt6Core 2>/dev/null || echo 6)"

# Inside Xvfb: start the program, poll for its visible window, note the time
# from just before the start to the first poll that finds it, then its VmRSS
# one second later. Each poll is one xdotool run of a few milliseconds, with
# 10 ms between polls: polling without a pause floods the X server with
# connections until a starting program cannot connect. -noreset: otherwise
# the server resets whenever its last client leaves (a poll, a closed
# program), and a program that connects during the reset fails to start.
xvfb-run -a -s "-screen 0 1280x800x24 -noreset" bash -s "$runs" "$build" <<'INNER'
set -euo pipefail
runs=$1 build=$2
errors=$(mktemp); trap 'rm -f "$errors"' EXIT
median() { sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }

measure() { # program title -> lines "ms kB"
  local program=$1 title=$2
  for _ in $(seq "$runs"); do
    local t0 t1 pid
    t0=$(date +%s%N)
    "$program" >/dev/null 2>"$errors" & pid=$!
    local polls=0
    until xdotool search --onlyvisible --name "$title" >/dev/null 2>&1; do
      polls=$((polls + 1))
      if ! kill -0 "$pid" 2>/dev/null; then
        local rc=0; wait "$pid" || rc=$?
        echo "$program: ended (exit $rc) before its window showed:" >&2; cat "$errors" >&2; exit 1
      fi
      if [ "$polls" -gt 1000 ]; then
        echo "$program: no visible window" >&2; exit 1
      fi
      sleep 0.01
    done
    t1=$(date +%s%N)
    sleep 1
    local rss
    rss=$(awk '/^VmRSS:/ {print $2}' "/proc/$pid/status")
    kill "$pid"; wait "$pid" 2>/dev/null || true
    sleep 0.5
    echo "$(( (t1 - t0) / 1000000 )) $rss"
  done
}

report() { # label lines
  local label=$1 lines=$2
  local ms kb
  ms=$(cut -d' ' -f1 <<<"$lines" | median)
  kb=$(cut -d' ' -f2 <<<"$lines" | median)
  printf '  %-28s shown after %5s ms (median of %s; all: %s), resident %5.1f MB\n' \
    "$label" "$ms" "$runs" "$(cut -d' ' -f1 <<<"$lines" | sort -n | tr '\n' ' ' | sed 's/ $//')" "$(awk "BEGIN {print $kb / 1024}")"
}

echo "start-up under Xvfb (xcb platform), time to the visible window and VmRSS 1 s later"
tool=$(measure "$build/kr400m" "KR400-M Series HART Transducer")
bare=$(measure "$build/bench/bench_bare_window" "bare Qt window")
report "kr400m" "$tool"
report "bare Qt 6 window" "$bare"

# Idle: the shown window left alone for 10 s; the CPU time it used meanwhile.
"$build/kr400m" >/dev/null 2>&1 & pid=$!
until xdotool search --onlyvisible --name "KR400-M Series HART Transducer" >/dev/null 2>&1; do sleep 0.05; done
sleep 2
ticks() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
before=$(ticks); sleep 10; after=$(ticks)
kill "$pid"; wait "$pid" 2>/dev/null || true
echo "  idle window: $(( (after - before) * 1000 / $(getconf CLK_TCK) )) ms of CPU time in 10 s"

echo
QT_QPA_PLATFORM=xcb "$build/bench/bench_memory_after_exchanges" 2000 2>/dev/null
INNER

echo
"$build/bench/bench_exchange_overhead" "${KR_OVERHEAD_RUNS:-50}" 2>/dev/null

echo
"$build/bench/bench_busy_line" 2>/dev/null

echo
"$build/bench/bench_cli" "${KR_CLI_RUNS:-7}"

echo
"$build/bench/bench_exporter" "${KR_EXPORTER_RUNS:-7}"

echo
"$build/bench/bench_watch" "${KR_WATCH_ROUNDS:-30}"
