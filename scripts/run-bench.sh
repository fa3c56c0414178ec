#!/usr/bin/env bash
# Builds the benchmark programs (Release, in build-release/ or
# $TEV_BENCH_BUILD_DIR, apart from the test build) and runs every one of them,
# each in a temporary working folder of its own. Each prints the ratios of the
# terminal's operations to their baselines against the targets. Only some of
# them: TEV_BENCH="bench_face bench_road". bench_memory keeps the terminal in
# operation for 15 minutes; TEV_BENCH_OPERATION_MINUTES=3 shortens that.
# TEV_BENCH_PROGRAM=/path/to/TEV has bench_memory and bench_start measure
# another build of the terminal against this build's bare window.
# TEV_BENCH_SHORT=1 runs each benchmark once, as CI does: every side still
# does and checks its work (a broken benchmark fails), but no ratio is judged
# (bench_memory's operation lasts a minute).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/install-deps.sh"
build="${TEV_BENCH_BUILD_DIR:-$root/build-release}"
mapfile -t benches < <(cd "$root/bench" && ls bench_*.cpp | sed 's/\.cpp$//')
# TEV_BENCH="bench_a bench_b" runs only those.
if [ -n "${TEV_BENCH:-}" ]; then
    read -r -a benches <<<"$TEV_BENCH"
fi
TEV_BUILD_DIR="$build" TEV_BUILD_TYPE=Release "$root/scripts/build.sh" "${benches[@]}"
status=0
for name in "${benches[@]}"; do
    b="$build/bench/$name"
    work="$(mktemp -d)"
    echo "== $name"
    (cd "$work" && QT_QPA_PLATFORM=offscreen "$b" "$@") || status=1
    rm -rf "$work"
done
exit $status
