#!/usr/bin/env bash
# Builds the Debian package of the terminal (Release build in build-release/,
# or $TEV_PACKAGE_BUILD_DIR) and prints the path of the .deb it made.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${TEV_PACKAGE_BUILD_DIR:-$root/build-release}"
"$root/scripts/install-deps.sh" >&2
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >&2
cmake --build "$build" -j"$(nproc)" --target TEV updater Vultara tevdocs >&2
cd "$build"
rm -f tev_*.deb
cpack -G DEB >&2
ls "$build"/tev_*.deb
