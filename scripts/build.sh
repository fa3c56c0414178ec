#!/usr/bin/env bash
# Configures and builds everything into build/ (or $TEV_BUILD_DIR) with all cores.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${TEV_BUILD_DIR:-$root/build}"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE="${TEV_BUILD_TYPE:-RelWithDebInfo}"
cmake --build "$build" -j"$(nproc)"
