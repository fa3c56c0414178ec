#!/usr/bin/env bash
# Builds the project and runs every benchmark program under bench/, each in a
# temporary working folder of its own.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/install-deps.sh"
TEV_BUILD_TYPE=Release "$root/scripts/build.sh"
build="${TEV_BUILD_DIR:-$root/build}"
shopt -s nullglob
for b in "$build"/bench/bench_*; do
    [ -x "$b" ] || continue
    work="$(mktemp -d)"
    echo "== $(basename "$b")"
    (cd "$work" && QT_QPA_PLATFORM=offscreen "$b" "$@")
    rm -rf "$work"
done
