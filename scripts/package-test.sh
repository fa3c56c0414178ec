#!/usr/bin/env bash
# Builds the Debian package and tests it on this machine: run as root on a
# machine that the package may be installed on and removed from (CI's).
# Without systemd: the kiosk's compositor is started by hand, headless.
#  1. lintian and the unit file check;
#  2. dpkg -i: the user, the folders and their rights, the RPATH;
#  3. the installed terminal under cage, as its user, in its working folder:
#     it reaches its event loop and draws frames; its resident memory after
#     10 s, next to the same figure of the build folder's program;
#  4. the installed update hand-over: the installed updater, started as the
#     terminal starts it, takes its settings from the working folder, gets
#     the update list and package from the attendance-server double's update
#     service, applies it to the program folder and starts the new version;
#  5. a refused update (a package with an entry outside the folder) leaves
#     the program folder byte-identical;
#  6. dpkg -r keeps the working folder, dpkg -P removes it.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
[ "$(id -u)" -eq 0 ] || { echo "package-test.sh must run as root" >&2; exit 1; }
build="${TEV_PACKAGE_BUILD_DIR:-$root/build-release}"
export TEV_PACKAGE_BUILD_DIR="$build"
deb="$(bash "$root/scripts/package.sh" | tail -n 1)"
cmake --build "$build" -j"$(nproc)" --target attendance-server-double >/dev/null
echo "== package: $deb"
dpkg-deb --info "$deb" | sed -n '/Package:/,$p'
dpkg-deb --contents "$deb"

fail() { echo "FAIL: $*" >&2; exit 1; }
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
# The update on offer: a new terminal program that notes its start.
mkdir -p "$tmp/updates" "$tmp/stage"
cat > "$tmp/stage/TEV" <<'NEW'
#!/bin/sh
echo "1.9.1 $(id -un) $(pwd)" >> new-version-started.txt
NEW
chmod 755 "$tmp/stage/TEV"
(cd "$tmp/stage" && 7za a -bd -y "$tmp/updates/tev-1.9.1.zip" . >/dev/null)
start_double() {
    "$build/tests/attendance-server-double" --port "$port" --updates "$1" >"$tmp/double.log" 2>&1 &
    double=$!
    pids+=("$double")
    for _ in $(seq 100); do grep -q "double on" "$tmp/double.log" && return 0; sleep 0.1; done
    fail "attendance-server double did not start"
}
start_double "$tmp/updates"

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

# The update description as the terminal writes it before it starts its updater.
describe() {
    runuser -u tev -- sh -c "umask 077; cat > $tmp/handover/$1.json" <<JSON
{"updates": [{"sw": "TEV", "from": "1.9.0", "to": "1.9.1", "fromId": "12", "toId": "15"}],
 "options": {"auto": 1, "service": 0, "run": {"enabled": 1, "title": "TEV", "path": "TEV"}}}
JSON
    echo "$tmp/handover/$1.json"
}
run_updater() {
    (cd /var/lib/tev && runuser -u tev -- env -i HOME=/var/lib/tev PATH=/usr/bin:/bin TMPDIR="$tmp/handover" \
        QT_QPA_PLATFORM=offscreen /opt/tev/updater "$1")
}
snapshot() {
    (cd /opt/tev && find . -printf '%p %y %m %u %g %s %l\n' | sort && find . -type f -print0 | sort -z | xargs -0 sha256sum)
}
mkdir -m 755 "$tmp/handover" && chown tev:tev "$tmp/handover"

step "installed update hand-over"
run_updater "$(describe good)" || fail "the update failed: exit code $?"
for _ in $(seq 100); do [ -e /var/lib/tev/new-version-started.txt ] && break; sleep 0.1; done
[ "$(cat /var/lib/tev/new-version-started.txt 2>/dev/null)" = "1.9.1 tev /var/lib/tev" ] || fail "the new version did not start"
cmp -s "$tmp/stage/TEV" /opt/tev/TEV || fail "the new TEV is not in the program folder"
grep -q "RUXAPI: statusCode: 200" /var/lib/tev/updater.log || fail "no update list in updater.log"
! grep -q "T0ken-s3cret" /var/lib/tev/updater.log || fail "the token is in the log"
echo "new version started: $(cat /var/lib/tev/new-version-started.txt)"

step "refused update"
kill "$double"; wait "$double" 2>/dev/null || true
mkdir -p "$tmp/hostile"
python3 - "$tmp/hostile/tev-1.9.2.zip" <<'PY'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w") as z:
    z.writestr("TEV", "#!/bin/sh\necho hostile\n")
    z.writestr("../../var/lib/tev/planted.txt", "planted\n")
PY
start_double "$tmp/hostile"
before="$(snapshot)"
rm -f /var/lib/tev/new-version-started.txt
if run_updater "$(describe hostile)"; then fail "the hostile update was not refused"; fi
[ "$(snapshot)" = "$before" ] || fail "the refused update changed the program folder"
[ ! -e /var/lib/tev/planted.txt ] || fail "the hostile entry was written"
grep -m 1 "leaves the folder" /var/lib/tev/updater.log || fail "the refusal's reason is not in updater.log"
echo "refused; program folder byte-identical"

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
