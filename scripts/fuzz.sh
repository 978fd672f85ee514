#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ (clang, AddressSanitizer and
# UndefinedBehaviorSanitizer) into build-fuzz and runs each one for a bounded
# time, two at a time, starting from the seeds in fuzz/corpus/<target>/.
# A crash, a sanitizer report, a failed property, a leak or a hang is a
# finding: the input is kept under build-fuzz/runs/<target>/ and the script
# fails.
#   scripts/fuzz.sh [SECONDS_PER_TARGET] [TARGET...]    (default 30 s, all)
#   KR_FUZZ_BUILD_DIR (default build-fuzz), KR_FUZZ_JOBS (default 2),
#   KR_FUZZ_RUNS: stop each target after this many executions instead
#   (with 0 seconds, no time limit);
#   KR_FUZZ_ASAN_OPTIONS: more AddressSanitizer options. For runs of hours,
#   malloc_context_size=3: every allocation's call stack goes into a table
#   that grows without end where the stacks pass through Qt (built without
#   frame pointers), until storing them takes most of the time.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
shift || true
runs=${KR_FUZZ_RUNS:--1}
build=${KR_FUZZ_BUILD_DIR:-build-fuzz}
jobs=${KR_FUZZ_JOBS:-2}

cmake -S fuzz -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" >/dev/null

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for src in fuzz/fuzz_*.cpp; do targets+=("$(basename "$src" .cpp)"); done
fi

# Longer inputs where a target reads streams; the others read short texts.
max_len() {
  case "$1" in
    fuzz_sim_requests) echo 4608 ;;  # beyond the simulator's 4096-byte pending limit
    fuzz_reply_completion) echo 1024 ;;  # room for noise and several frames; each prefix is searched
    *) echo 4096 ;;
  esac
}

run_one() {
  local t=$1 dir=$build/runs/$1
  mkdir -p "$dir/corpus" "$dir/findings"
  # New inputs go to the first folder; the seeds are only read.
  local rc=0
  ASAN_OPTIONS=detect_leaks=1:halt_on_error=1${KR_FUZZ_ASAN_OPTIONS:+:$KR_FUZZ_ASAN_OPTIONS} UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$build/$t" -max_total_time="$seconds" -runs="$runs" -timeout=10 -max_len="$(max_len "$t")" -print_final_stats=1 \
      -artifact_prefix="$dir/findings/" "$dir/corpus" "fuzz/corpus/$t" >"$dir/log" 2>&1 || rc=$?
  echo "$rc" >"$dir/rc"
}

running=0
for t in "${targets[@]}"; do
  [ -x "$build/$t" ] || { echo "no such fuzz target: $t" >&2; exit 2; }
  rm -f "$build/runs/$t/rc"
  run_one "$t" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then wait -n || true; running=$((running - 1)); fi
done
wait || true

passed=0 failed=0 total=0
for t in "${targets[@]}"; do
  dir=$build/runs/$t
  rc=$(cat "$dir/rc" 2>/dev/null || echo 1)
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$dir/log" | tail -1)
  execs=${execs:-0}
  total=$((total + execs))
  if [ "$rc" = 0 ]; then
    passed=$((passed + 1))
    time=$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$dir/log" | tail -1)
    printf '%-24s %10s runs in %ss  ok\n' "$t" "$execs" "${time:-$seconds}"
  else
    failed=$((failed + 1))
    printf '%-24s %10s runs  FAILED (exit %s); log: %s, input: %s\n' "$t" "$execs" "$rc" "$dir/log" "$dir/findings/"
    grep -E 'property failed|ERROR: |runtime error|  at ' "$dir/log" | head -5 | sed 's/^/    /' || true
  fi
done
echo "fuzzing: $total runs in all"
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
