#!/usr/bin/env bash
# Builds the Debian package and tests it on this machine: run as root on a
# machine that the package may be installed on and removed from (CI's).
# Without systemd: the kiosk's compositor is started by hand, headless.
#  1. lintian and the unit file check;
#  2. dpkg -i: the user, the folders and their rights, the RPATH;
#  3. the installed terminal under cage, as its user, in its working folder:
#     it reaches its event loop and draws frames; its resident memory after
#     10 s, next to the same figure of the build folder's program;
#  4. dpkg -r keeps the working folder, dpkg -P removes it and the service's
#     enable link.
# The kiosk service itself, under a booted systemd, is scripts/boot-test.sh.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
[ "$(id -u)" -eq 0 ] || { echo "package-test.sh must run as root" >&2; exit 1; }
build="${TEV_PACKAGE_BUILD_DIR:-$root/build-release}"
export TEV_PACKAGE_BUILD_DIR="$build"
deb="$(bash "$root/scripts/package.sh" | tail -n 1)"
echo "== package: $deb"
dpkg-deb --info "$deb" | sed -n '/Package:/,$p'
dpkg-deb --contents "$deb"

fail() {
    echo "FAIL: $*" >&2
    # What the terminal said last.
    for f in /var/lib/tev/tev-debug.log; do
        [ ! -s "$f" ] || { echo "-- $f" >&2; tail -n 15 "$f" >&2; }
    done
    exit 1
}
step() { echo; echo "== $*"; }
tmp="$(mktemp -d)"
chmod 755 "$tmp"
pids=()
cleanup() {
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
# The programs are root's: nothing in /opt/tev belongs to the terminal's user
# or may be written by anyone but root.
[ "$(stat -c '%U %a' /opt/tev)" = "root 755" ] || fail "rights of /opt/tev"
[ "$(stat -c '%U %a' /opt/tev/app)" = "root 755" ] || fail "program folder rights"
[ -z "$(find /opt/tev \( ! -user root -o ! -group root -o -perm /022 \) ! -type l)" ] \
    || fail "not root's alone: $(find /opt/tev \( ! -user root -o ! -group root -o -perm /022 \) ! -type l)"
[ "$(stat -c '%U %a' /etc/tev/update.ini)" = "root 644" ] || fail "rights of /etc/tev/update.ini"
# The installed version, which an update must lead beyond, is the package's.
[ "$(cat /opt/tev/app/VERSION)" = "$(sed -n 's/^TEV_VERSION:STRING=//p' "$build/CMakeCache.txt")" ] \
    || fail "/opt/tev/app/VERSION: $(cat /opt/tev/app/VERSION)"
for f in TEV updater libVultara.so.1 tev-session; do [ -e "/opt/tev/app/$f" ] || fail "/opt/tev/app/$f missing"; done
for f in TEV updater; do
    readelf -d "/opt/tev/app/$f" | grep -q 'R.*PATH.*\[\$ORIGIN\]' || fail "$f has no \$ORIGIN RPATH"
    ! ldd "/opt/tev/app/$f" | grep -q 'not found' || fail "$f: library not found"
done
ldd /opt/tev/app/TEV | grep -q 'libVultara.so.1 => /opt/tev/app/libVultara.so.1' || fail "TEV: face library not from /opt/tev/app"

[ -L /etc/systemd/system/graphical.target.wants/tev.service ] || fail "tev.service not enabled"

step "systemd-analyze verify"
systemd-analyze verify /lib/systemd/system/tev.service /lib/systemd/system/tev-update.service \
    /lib/systemd/system/tev-rollback.service /lib/systemd/system/tev-recover.service

# The technician's settings, in the working folder, written as the terminal's user.
# (The package made it with the clock setting; nothing answers at the server's port.)
grep -qx 'clockControl=true' /var/lib/tev/tev.ini || fail "the package did not give the terminal its clock"
runuser -u tev -- sh -c "umask 077; cat >> /var/lib/tev/tev.ini" <<INI
[serverNQD]
ip=127.0.0.1
port=9
[camera]
backend=scripted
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
rss_installed="$(run_under_cage /opt/tev/app/TEV /var/lib/tev)"
[ -s /var/lib/tev/data.db ] || fail "no data.db in the working folder"
[ -z "$(find /opt/tev -newer "$deb" -type f)" ] || fail "the terminal wrote into its program folder"
step "build folder's terminal under cage"
mkdir -p "$tmp/work" && chown tev:tev "$tmp/work" && cp /var/lib/tev/tev.ini "$tmp/work/" && chown tev "$tmp/work/tev.ini"
rss_build="$(run_under_cage "$build/TEV" "$tmp/work")"
echo "Resident memory after 10 s: installed ${rss_installed} kB, build folder ${rss_build} kB"

step "dpkg -r"
dpkg -r tev
[ ! -e /opt/tev ] || fail "/opt/tev left after dpkg -r"
[ ! -e /lib/systemd/system/tev.service ] || fail "unit left after dpkg -r"
[ -s /var/lib/tev/data.db ] && [ -s /var/lib/tev/tev.ini ] || fail "dpkg -r removed the working folder's data"
echo "kept: $(ls /var/lib/tev | tr '\n' ' ')"
step "dpkg -P"
dpkg -P tev
[ ! -e /var/lib/tev ] || fail "/var/lib/tev left after dpkg -P"
[ -z "$(find /etc/systemd/system -name 'tev.service*')" ] || fail "the service's links left after dpkg -P"
echo
echo "package test passed; resident memory after 10 s: installed ${rss_installed} kB, build folder ${rss_build} kB"
