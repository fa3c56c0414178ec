#!/usr/bin/env bash
# Builds the Debian package and tests it on this machine: run as root on a
# machine that the package may be installed on and removed from (CI's).
# Without systemd: the kiosk's compositor is started by hand, headless.
#  1. lintian and the unit file check;
#  2. dpkg -i: the user, the folders and their rights, the RPATH;
#  3. the installed terminal under cage, as its user, in its working folder:
#     it reaches its event loop and draws frames; its resident memory after
#     10 s, next to the same figure of the build folder's program;
#  4. the installed update hand-over, as a technician's tap on "Update" runs
#     it: the kiosk (cage with tev-session, as the unit starts it) runs as a
#     service of the supervisor, which stands in for systemd; the attendance-
#     server double plays the cloud service, which offers the next version,
#     and the update service, which serves it (the same sources built as
#     the next version, TEV_NEXT_VERSION); taps reach the installed terminal
#     through Qt's TUIO touch plugin (cage's headless backend has no input
#     devices): menu, SETUP, the setup PIN, "Update". The terminal hands
#     over to the installed updater, which takes its settings from the
#     working folder, downloads and applies the package and starts the new
#     terminal in the kiosk; it reports its new version to the cloud double,
#     and again after the supervisor restarts the service;
#  5. a refused update (a package with an entry outside the folder), through
#     the same taps, leaves the program folder byte-identical and the
#     terminal of the version before it running;
#  6. dpkg -r keeps the working folder, dpkg -P removes it.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
[ "$(id -u)" -eq 0 ] || { echo "package-test.sh must run as root" >&2; exit 1; }
build="${TEV_PACKAGE_BUILD_DIR:-$root/build-release}"
export TEV_PACKAGE_BUILD_DIR="$build"
deb="$(bash "$root/scripts/package.sh" | tail -n 1)"
# The test's programs: the double, the supervisor, and the next version of
# the terminal (the same sources, reporting that version).
cmake --build "$build" -j"$(nproc)" --target attendance-server-double service-supervisor tev-next >/dev/null
# The versions the installed and the next terminal report, and their
# forms in a pattern.
cached() { sed -n "s/^$1:STRING=//p" "$build/CMakeCache.txt"; }
version="$(cached TEV_VERSION)"
next_version="$(cached TEV_NEXT_VERSION)"
[ -n "$version" ] && [ -n "$next_version" ] && [ "$version" != "$next_version" ] || { echo "no two versions in $build" >&2; exit 1; }
version_re="${version//./\\.}"
next_re="${next_version//./\\.}"
echo "== package: $deb"
dpkg-deb --info "$deb" | sed -n '/Package:/,$p'
dpkg-deb --contents "$deb"

fail() {
    echo "FAIL: $*" >&2
    # What the terminal, the updater and the kiosk said last.
    for f in /var/lib/tev/tev-debug.log /var/lib/tev/updater.log "$tmp/services/tev.log"; do
        [ ! -s "$f" ] || { echo "-- $f" >&2; tail -n 15 "$f" >&2; }
    done
    exit 1
}
step() { echo; echo "== $*"; }
tmp="$(mktemp -d)"
chmod 755 "$tmp"
pids=()
cleanup() {
    # The kiosk, when the test left it running under the supervisor.
    [ ! -e "$tmp/services/tev.service" ] || "$build/tests/service-supervisor" "$tmp/services" stop tev || true
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    rm -rf "$tmp"
}
trap cleanup EXIT

step "lintian"
lintian --fail-on error --display-info --allow-root "$deb" | tee "$tmp/lintian.txt"

step "dpkg -i"
if dpkg -s tev >/dev/null 2>&1; then dpkg -P tev; fi
dpkg -i "$deb"
getent passwd tev | grep -q ':/var/lib/tev:/usr/sbin/nologin$' || fail "user tev"
[ "$(stat -c '%U %G %a' /var/lib/tev)" = "tev tev 700" ] || fail "working folder rights: $(stat -c '%U %G %a' /var/lib/tev)"
[ "$(stat -c '%U %a' /opt/tev)" = "tev 755" ] || fail "program folder rights"
for f in TEV updater libVultara.so.1 tev-session; do [ -e "/opt/tev/$f" ] || fail "/opt/tev/$f missing"; done
for f in TEV updater; do
    readelf -d "/opt/tev/$f" | grep -q 'R.*PATH.*\[\$ORIGIN\]' || fail "$f has no \$ORIGIN RPATH"
    ! ldd "/opt/tev/$f" | grep -q 'not found' || fail "$f: library not found"
done
ldd /opt/tev/TEV | grep -q 'libVultara.so.1 => /opt/tev/libVultara.so.1' || fail "TEV: face library not from /opt/tev"

step "systemd-analyze verify"
systemd-analyze verify /lib/systemd/system/tev.service

# The attendance-server double on a free port.
port="$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')"
# The update on offer: the next version of the terminal program.
mkdir -p "$tmp/updates" "$tmp/stage"
strip -o "$tmp/stage/TEV" "$build/tests/next/TEV"
(cd "$tmp/stage" && 7za a -bd -y "$tmp/updates/tev-$next_version.zip" . >/dev/null)
# The terminal's identity at the cloud double.
cloud_sn="SN-package-test"
cloud_key="$(python3 -c 'import secrets; print(secrets.token_hex(16))')"
start_double() {
    local log="$tmp/double-$RANDOM.log"
    "$build/tests/attendance-server-double" --port "$port" --updates "$1" --cloud --tid 7 --sn "$cloud_sn" \
        --key "$cloud_key" --offer-update "$2" >"$log" 2>&1 &
    double=$!
    pids+=("$double")
    double_log="$log"
    for _ in $(seq 100); do grep -q "double on" "$log" && return 0; sleep 0.1; done
    fail "attendance-server double did not start"
}

# The technician's settings, in the working folder, written as the terminal's user.
runuser -u tev -- sh -c "umask 077; cat > /var/lib/tev/tev.ini" <<INI
[serverNQD]
ip=127.0.0.1
port=$port
[camera]
backend=scripted
[update]
user=terminal-7
token=T0ken-s3cret
serviceUrl=http://127.0.0.1:$port/v1
downloadUrl=http://127.0.0.1:$port/pkg
serviceBackend=supervisor
serviceRegistry=/var/lib/tev/services
INI

# Runs a program under cage, headless, as the terminal's user, in a working
# folder; prints the program's resident memory (kB) after 10 s.
run_under_cage() {
    local program="$1" work="$2"
    local rt="$tmp/runtime-$RANDOM"
    mkdir -m 700 "$rt" && chown tev:tev "$rt"
    # The terminal logs Qt's messages to tev-debug.log in its working folder.
    local log="$work/tev-debug.log" lines=0
    [ ! -e "$log" ] || lines="$(wc -l <"$log")"
    (cd "$work" && exec runuser -u tev -- env -i HOME=/var/lib/tev PATH=/usr/bin:/bin XDG_RUNTIME_DIR="$rt" \
        WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 \
        QT_QPA_PLATFORM=wayland QT_QUICK_BACKEND=software \
        QT_LOGGING_RULES="qt.scenegraph.time.renderloop=true" \
        cage -- "$program" -fillDemoData -noRandomData) >"$tmp/cage.log" 2>&1 &
    local runner=$!
    pids+=("$runner")
    local started=$SECONDS pid="" cage_pid=""
    for _ in $(seq 200); do
        cage_pid="$(pgrep -P "$runner" -x cage || true)"
        [ -z "$cage_pid" ] || pid="$(pgrep -P "$cage_pid" -u tev -f "^$program " || true)"
        [ -n "$pid" ] && break
        sleep 0.1
    done
    [ -n "$pid" ] || { cat "$tmp/cage.log" >&2; fail "$program did not start under cage"; }
    pids+=("$cage_pid")
    frames() { tail -n +"$((lines + 1))" "$log" 2>/dev/null | grep "Frame rendered" || true; }
    for _ in $(seq 600); do [ -n "$(frames)" ] && break; sleep 0.1; done
    [ -n "$(frames)" ] || { cat "$tmp/cage.log" >&2; tail -n 30 "$log" >&2; fail "$program drew no frame"; }
    frames | head -n 3 >&2
    while [ $((SECONDS - started)) -lt 10 ]; do sleep 0.5; done
    kill -0 "$pid" || fail "$program ended"
    awk '/^VmRSS/ {print $2}' "/proc/$pid/status"
    kill "$cage_pid" 2>/dev/null || true
    for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null || true
    wait "$runner" 2>/dev/null || true
}

step "installed terminal under cage"
rss_installed="$(run_under_cage /opt/tev/TEV /var/lib/tev)"
[ -s /var/lib/tev/data.db ] || fail "no data.db in the working folder"
[ -z "$(find /opt/tev -newer "$deb" -type f)" ] || fail "the terminal wrote into its program folder"
step "build folder's terminal under cage"
mkdir -p "$tmp/work" && chown tev:tev "$tmp/work" && cp /var/lib/tev/tev.ini "$tmp/work/" && chown tev "$tmp/work/tev.ini"
rss_build="$(run_under_cage "$build/TEV" "$tmp/work")"
echo "Resident memory after 10 s: installed ${rss_installed} kB, build folder ${rss_build} kB"

snapshot() {
    (cd /opt/tev && find . -printf '%p %y %m %u %g %s %l\n' | sort && find . -type f -print0 | sort -z | xargs -0 sha256sum)
}

# The kiosk as a service of the supervisor, standing in for systemd: what
# tev.service starts (cage with tev-session, as tev, in /var/lib/tev), on
# cage's headless backend, with Qt's TUIO touch plugin as the touch screen.
services="$tmp/services"
supervisor() { "$build/tests/service-supervisor" "$services" "$@"; }
kiosk_rt="$tmp/runtime-kiosk"
mkdir -m 700 "$services" "$kiosk_rt" && chown tev:tev "$kiosk_rt"
supervisor install tev /var/lib/tev "$(command -v runuser)" -u tev -- env -i HOME=/var/lib/tev PATH=/usr/bin:/bin \
    XDG_RUNTIME_DIR="$kiosk_rt" WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 \
    QT_QPA_PLATFORM=wayland QT_QUICK_BACKEND=software QT_LOGGING_RULES="qt.scenegraph.time.renderloop=true" \
    QT_QPA_GENERIC_PLUGINS=tuiotouch QT_TUIOTOUCH_DELIVER_WITHOUT_FOCUS=1 \
    cage -- /opt/tev/tev-session || fail "the kiosk service could not be registered"
kiosk_stop() {
    supervisor stop tev || fail "the supervisor could not stop the kiosk"
    for _ in $(seq 100); do pgrep -u tev -x TEV >/dev/null || return 0; sleep 0.1; done
    fail "a terminal outlived its kiosk"
}

tev_log=/var/lib/tev/tev-debug.log
lines() { if [ -e "$1" ]; then wc -l <"$1"; else echo 0; fi; }
# Whether a line matching $2 (extended regex) came into file $1 after its line $3.
# (grep reads to the end: an early exit would fail the pipe.)
logged_since() { tail -n +"$(($3 + 1))" "$1" 2>/dev/null | grep -E -e "$2" >/dev/null; }
await() { # file, pattern, from line, tenths of a second
    for _ in $(seq "$4"); do logged_since "$1" "$2" "$3" && return 0; sleep 0.1; done
    return 1
}
# The terminal of the kiosk: its pid once it runs as tev from /opt/tev, in
# /var/lib/tev, on the kiosk's compositor, other than the pid $1.
kiosk_terminal() {
    local pid
    for _ in $(seq 1200); do
        for pid in $(pgrep -u tev -x TEV); do
            [ "$pid" != "${1:-}" ] || continue
            [ "$(readlink "/proc/$pid/exe")" = /opt/tev/TEV ] && [ "$(readlink "/proc/$pid/cwd")" = /var/lib/tev ] \
                && tr '\0' '\n' <"/proc/$pid/environ" | grep '^WAYLAND_DISPLAY=' >/dev/null && { echo "$pid"; return 0; }
        done
        sleep 0.1
    done
    return 1
}
# Taps, in pixels of cage's headless screen (1280 x 720; the terminal fills it).
tap() { python3 "$root/scripts/tuio-tap.py" 1280x720 "$1" "$2"; sleep 0.4; }
# What a technician does on the kiosk's touch screen to update: the menu,
# SETUP, the setup PIN ($1 rounds: 2 sets it and then gives it), and
# "Update" on the offer the setup screen shows. The offer's row stands at
# the top of the setup screen; the button follows the version text, so the
# row is tapped from left to right until the terminal takes the update.
tap_update() {
    local mark ups
    mark="$(lines "$tev_log")"
    ups="$(grep -c 'cmd=upd op=get' "$double_log" || true)"
    tap 37 30       # the menu button
    tap 640 577     # SETUP
    for _ in $(seq "$1"); do
        sleep 0.5
        for key in "898 300" "898 387" "898 474" "802 561" "994 561"; do tap $key; done  # 2 5 8 0 enter
    done
    await "$tev_log" 'Base::check4NewVersion\(\)' "$mark" 100 || fail "the setup screen did not open"
    for _ in $(seq 100); do [ "$(grep -c 'cmd=upd op=get' "$double_log")" -gt "$ups" ] && break; sleep 0.1; done
    sleep 1
    for x in $(seq 440 40 1240); do
        tap "$x" 129
        if logged_since "$tev_log" 'Base::runUpdate\(\)' "$mark"; then
            ! logged_since "$tev_log" 'Update info is INVALID|NOT started!|JSON file FAILED' "$mark" \
                || fail "the terminal did not hand over"
            return 0
        fi
    done
    fail "no tap reached the \"Update\" button"
}

step "installed update hand-over"
# The technician gives the terminal the cloud service and its identity.
runuser -u tev -- sh -c "umask 077; cat >> /var/lib/tev/tev.ini" <<INI
[kyvor]
sstev=127.0.0.1
sstevPort=$port
INI
printf 'tid=7\nsn=%s\nkey=%s\n' "$cloud_sn" "$cloud_key" \
    | (cd /var/lib/tev && runuser -u tev -- env -i HOME=/var/lib/tev PATH=/usr/bin:/bin /opt/tev/TEV -provision) \
    || fail "the terminal took no identity"
start_double "$tmp/updates" "$version:$next_version"
supervisor start tev || fail "the supervisor did not start the kiosk"
old="$(kiosk_terminal)" || { cat "$services/tev.log" >&2; fail "the installed terminal did not start in the kiosk"; }
await "$double_log" "op=sync .*ver=W$version_re " 0 300 || fail "the installed terminal did not report $version to the cloud"
tap_update 2
for _ in $(seq 300); do kill -0 "$old" 2>/dev/null || break; sleep 0.1; done
! kill -0 "$old" 2>/dev/null || fail "the terminal that handed over still runs"
mark="$(lines "$tev_log")"
new="$(kiosk_terminal "$old")" || fail "no terminal came back after the hand-over"
await "$double_log" "op=sync .*ver=W$next_re " 0 600 || fail "the new terminal did not report $next_version to the cloud"
await "$tev_log" 'Frame rendered' "$mark" 300 || fail "the new terminal drew no frame"
kill -0 "$new" || fail "the new terminal ended"
supervisor running tev || fail "the kiosk service ended during the hand-over"
cmp -s "$tmp/stage/TEV" /opt/tev/TEV || fail "the new TEV is not in the program folder"
grep -q "RUXAPI: statusCode: 200" /var/lib/tev/updater.log || fail "no update list in updater.log"
! grep -q "T0ken-s3cret" /var/lib/tev/updater.log || fail "the token is in the log"
echo "version $next_version runs in the kiosk (pid $new, was $old) and reports $(grep -o -m 1 "ver=W$next_re [^)]*)" "$double_log")"

step "kiosk service restarted by the supervisor"
kiosk_stop
mark="$(lines "$double_log")"
supervisor start tev || fail "the supervisor did not start the kiosk again"
old="$(kiosk_terminal)" || fail "the terminal did not come back under its service"
await "$double_log" "op=sync .*ver=W$next_re " "$mark" 300 || fail "the terminal came back without the new version"
echo "the terminal came back under its service as version $next_version (pid $old)"

step "refused update"
kill "$double"; wait "$double" 2>/dev/null || true
mkdir -p "$tmp/hostile"
python3 - "$tmp/hostile/tev-hostile.zip" <<'PY'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w") as z:
    z.writestr("TEV", "#!/bin/sh\necho hostile\n")
    z.writestr("../../var/lib/tev/planted.txt", "planted\n")
PY
start_double "$tmp/hostile" "$next_version:$next_version.1"
before="$(snapshot)"
updater_mark="$(lines /var/lib/tev/updater.log)"
tap_update 1
mark="$(lines "$double_log")"
await /var/lib/tev/updater.log 'leaves the folder' "$updater_mark" 600 || fail "the refusal's reason is not in updater.log"
again="$(kiosk_terminal "$old")" || fail "the terminal did not come back after the refused update"
await "$double_log" "op=sync .*ver=W$next_re " "$mark" 300 || fail "the terminal came back without its version $next_version"
[ "$(snapshot)" = "$before" ] || fail "the refused update changed the program folder"
[ ! -e /var/lib/tev/planted.txt ] || fail "the hostile entry was written"
cmp -s "$tmp/stage/TEV" /opt/tev/TEV || fail "the installed terminal is no longer version $next_version"
supervisor running tev || fail "the kiosk service ended during the refused update"
tail -n +"$((updater_mark + 1))" /var/lib/tev/updater.log | grep "leaves the folder" | tail -n 1
echo "refused; program folder byte-identical; version $next_version runs again (pid $again)"
kiosk_stop

step "dpkg -r"
dpkg -r tev
[ ! -e /opt/tev ] || fail "/opt/tev left after dpkg -r"
[ ! -e /lib/systemd/system/tev.service ] || fail "unit left after dpkg -r"
[ -s /var/lib/tev/data.db ] && [ -s /var/lib/tev/tev.ini ] || fail "dpkg -r removed the working folder's data"
echo "kept: $(ls /var/lib/tev | tr '\n' ' ')"
step "dpkg -P"
dpkg -P tev
[ ! -e /var/lib/tev ] || fail "/var/lib/tev left after dpkg -P"
echo
echo "package test passed; resident memory after 10 s: installed ${rss_installed} kB, build folder ${rss_build} kB"
