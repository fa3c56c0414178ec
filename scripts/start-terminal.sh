#!/usr/bin/env bash
# Builds the terminal program, the attendance-server double and the update
# wizard, and starts the terminal in its own working folder (run/ or
# $TEV_WORK_DIR), on the display or under Xvfb when there is none.
# A new folder becomes a demo terminal: its tev.ini comes from
# scripts/demo-tev.ini, and the demo switches give it two demo people with
# cards and three demo event kinds, no random people.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" demo-programs
build="${TEV_BUILD_DIR:-$root/build}"
work="${TEV_WORK_DIR:-$root/run}"
mkdir -p "$work"
cd "$work"
if [ ! -e data.db ]; then
    [ -e tev.ini ] || cp "$root/scripts/demo-tev.ini" tev.ini
    set -- -fillDemoData -noRandomData "$@"
fi
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    exec "$build/TEV" "$@"
else
    echo "No display: starting under Xvfb."
    exec xvfb-run -a -s "-screen 0 800x1280x24" "$build/TEV" "$@"
fi
