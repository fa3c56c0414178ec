#!/usr/bin/env bash
# Builds the terminal program and starts it in its own working folder
# (run/ or $TEV_WORK_DIR), on the display or under Xvfb when there is none.
# A new run/ becomes a demo terminal: two demo people, no random ones.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" TEV
build="${TEV_BUILD_DIR:-$root/build}"
work="${TEV_WORK_DIR:-$root/run}"
mkdir -p "$work"
cd "$work"
if [ ! -e data.db ]; then
    set -- -fillDemoData -noRandomData "$@"
fi
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    exec "$build/TEV" "$@"
else
    echo "No display: starting under Xvfb."
    exec xvfb-run -a -s "-screen 0 800x1280x24" "$build/TEV" "$@"
fi
