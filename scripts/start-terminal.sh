#!/usr/bin/env bash
# Builds the terminal program and starts it in its own working folder
# (run/ or $TEV_WORK_DIR), on the display or under Xvfb when there is none.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
build="${TEV_BUILD_DIR:-$root/build}"
work="${TEV_WORK_DIR:-$root/run}"
mkdir -p "$work"
cd "$work"
# A new terminal gets demo people, so that the list has names in it.
if [ ! -e data.db ]; then
    set -- -fillDemoData "$@"
fi
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    exec "$build/TEV" "$@"
else
    echo "No display: starting under Xvfb."
    exec xvfb-run -a -s "-screen 0 800x1280x24" "$build/TEV" "$@"
fi
