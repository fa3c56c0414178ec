#!/usr/bin/env bash
# Ends the terminal with SIGTERM at random moments under AddressSanitizer and
# UndefinedBehaviorSanitizer: the exit test (tests/app/tst_cleanexit.cpp: the
# terminals upload to the attendance-server double, the link comes and goes,
# the scripted camera delivers, the people list is applied) run against the
# terminal built with clang and both sanitizers in the fuzz stage's build
# folder (build-fuzz/, or $TEV_FUZZ_BUILD_DIR), whose libraries the fuzz
# targets have built already. A sanitizer's report ends the terminal with a
# non-zero status, which fails the test and this script; the report is printed.
# TEV_EXIT_SANITIZER_LIVES terminals (30), TEV_EXIT_AT_ONCE at a time (6),
# TEV_EXIT_SEED repeats the moments of an earlier run.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${TEV_FUZZ_BUILD_DIR:-$root/build-fuzz}"

# The same configuration as scripts/run-fuzz.sh, so nothing is built twice.
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTEV_BUILD_FUZZ=ON -DTEV_BUILD_BENCH=OFF >/dev/null
start=$SECONDS
cmake --build "$build" -j"$(nproc)" --target TEV tst_cleanexit
echo "== built in $((SECONDS - start)) s"

# Leaks are not looked for: Qt keeps one-time allocations for the life of the
# process (as in the fuzz stage). Any other report ends the process with 1.
export ASAN_OPTIONS=detect_leaks=0:exitcode=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software
# A sanitizer build runs several times slower: more than Qt Test's five minutes.
export QTEST_FUNCTION_TIMEOUT=900000
start=$SECONDS
TEV_EXIT_LIVES="${TEV_EXIT_SANITIZER_LIVES:-30}" TEV_EXIT_AT_ONCE="${TEV_EXIT_AT_ONCE:-6}" \
    "$build/tests/tst_cleanexit"
echo "== terminals ended under the sanitizers in $((SECONDS - start)) s"
