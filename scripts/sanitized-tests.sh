#!/usr/bin/env bash
# Builds the whole test suite a second time with AddressSanitizer and
# UndefinedBehaviorSanitizer (leak checking on) and runs every test in that
# build. Any sanitizer report fails the test it happens in.
#   KR_ASAN_BUILD_DIR  build folder (default build-asan)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${KR_ASAN_BUILD_DIR:-build-asan}

# -O1 and line tables only: a quicker build whose reports still name file and line.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
  -DKR_SANITIZE=ON >/dev/null
cmake --build "$build" -j"$(nproc)"

export QT_QPA_PLATFORM=offscreen QTEST_FUNCTION_TIMEOUT=60000
# halt_on_error: the first report ends the process with a failure.
# detect_leaks: LeakSanitizer checks every test process at its exit, with no
# suppressions: the suite leaks nothing, Qt and fontconfig included.
export ASAN_OPTIONS=detect_leaks=1:halt_on_error=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir "$build" --output-on-failure -j2 "$@"
