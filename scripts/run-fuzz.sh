#!/usr/bin/env bash
# Builds the libFuzzer targets with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer into build-fuzz/ (or $TEV_FUZZ_BUILD_DIR) and
# runs each of them twice: once over its seed corpus alone (-runs=0: a target
# that fails on one of its own seeds fails here), then for $TEV_FUZZ_SECONDS
# seconds (default 15) of fuzzing from that corpus, in a scratch folder.
# Any crash, sanitizer report or time-out stops the script with a failure.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${TEV_FUZZ_BUILD_DIR:-$root/build-fuzz}"
seconds="${TEV_FUZZ_SECONDS:-15}"

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTEV_BUILD_FUZZ=ON -DTEV_BUILD_BENCH=OFF >/dev/null
targets=(fuzz_replies fuzz_cloud fuzz_description fuzz_updatelist)
target_args=()
for t in "${targets[@]}"; do target_args+=(--target "$t"); done
cmake --build "$build" -j"$(nproc)" "${target_args[@]}"

# Leaks are not looked for: Qt keeps one-time allocations for the life of the
# process, and a fuzzed restart arms timers that never fire (fuzz/README.md).
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export QT_QPA_PLATFORM=offscreen

corpus_of() {
    case "$1" in
    fuzz_replies) echo "$root/fuzz/corpus" ;;
    fuzz_cloud) echo "$root/fuzz/corpus-cloud" ;;
    fuzz_description) echo "$root/fuzz/corpus-description" ;;
    fuzz_updatelist) echo "$root/fuzz/corpus-updatelist" ;;
    esac
}

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
for t in "${targets[@]}"; do
    corpus="$(corpus_of "$t")"
    echo "== $t: every seed of $corpus"
    start=$SECONDS
    (cd "$scratch" && "$build/fuzz/$t" -runs=0 "$corpus")
    echo "== $t: seeds took $((SECONDS - start)) s; fuzzing for $seconds s"
    start=$SECONDS
    mkdir -p "$scratch/$t"
    (cd "$scratch" && "$build/fuzz/$t" -max_total_time="$seconds" -timeout=20 -print_final_stats=1 \
        "$scratch/$t" "$corpus")
    echo "== $t: fuzzed $((SECONDS - start)) s"
done
