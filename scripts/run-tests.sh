#!/usr/bin/env bash
# Builds the project and runs the whole test suite (offscreen, no display
# needed), several tests at a time: build/ by default, or $TEV_BUILD_DIR in
# the build type $TEV_BUILD_TYPE. $TEV_TEST_JOBS tests run at once (twice the
# cores by default, and 8 on up to 4 cores: most tests spend their time
# waiting on servers, timers and child processes, and the suite holds at -j8
# on 2 cores); the few that must have the machine to themselves are
# marked RUN_SERIAL in tests/CMakeLists.txt. Arguments go to ctest.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
build="${TEV_BUILD_DIR:-$root/build}"
cores="$(nproc)"
jobs="${TEV_TEST_JOBS:-$((cores > 4 ? cores * 2 : 8))}"
cd "$build"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$jobs" "$@"
