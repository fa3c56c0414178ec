#!/usr/bin/env bash
# The installed terminal under a real systemd, as a technician installs it:
# a minimal Debian 12 made with debootstrap, the package installed in it with
# apt (so its dependencies resolve as on a terminal), and that system booted
# with systemd-nspawn. Run as root. Everything is checked through the booted
# system's own systemctl and journalctl:
#  1. the system reaches "running"; the package enabled tev.service, which is
#     active; the terminal runs as tev from /opt/tev/app in /var/lib/tev, draws
#     frames and records an event (taps on its touch screen);
#  2. kill -9 of the terminal: a new one within 15 s;
#  3. systemctl stop: inactive, not failed, no core; start brings it back;
#  4. the clock: the attendance server's time differs, and the terminal sets
#     the clock through timedated (and back again);
#  5. a reboot: the terminal comes back by itself with its people and events;
#  6. the programs are root's: the terminal's user can change nothing in the
#     program folder and start no unit but tev-update.service;
#  7. the update through the setup screen's "Update" button (switched in by
#     tev-update.service as root), a new version that exits at once and one
#     that hangs before its event loop (both rolled back by themselves), and
#     a refused update that leaves the program folder as it was;
#  8. a power cut right after an update's exchange: at the next boot the
#     switch is completed before tev.service starts; then a request for an
#     older version through polkit is refused, the program folder unchanged;
#  9. a reinstall after files were planted in the program folder leaves
#     exactly the package's files;
# 10. systemd-analyze security: exposure at most 3.5;
# 11. apt-get purge: /opt/tev and /var/lib/tev gone, no link left behind.
# The container has no VT and no screen: one drop-in (tev-boot-test.conf)
# takes the unit off tty7 and gives cage its headless backend, with Qt's
# TUIO plugin as the touch screen and its frame log as the eyes. Nothing else
# of the unit is changed: that is what is under test.
#
# The debootstrap tree is kept in $TEV_BOOT_DIR (default /var/tmp/tev-boot)
# and made again only when missing: within one CI run, the machine is new.
# With --base-only the script makes that tree and stops (CI makes it while it
# builds: it is mostly downloading and unpacking).
set -euo pipefail
base_only=false
[ "${1:-}" != "--base-only" ] || base_only=true
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
[ "$(id -u)" -eq 0 ] || { echo "boot-test.sh must run as root" >&2; exit 1; }
build="${TEV_PACKAGE_BUILD_DIR:-$root/build-release}"
export TEV_PACKAGE_BUILD_DIR="$build"
work="${TEV_BOOT_DIR:-/var/tmp/tev-boot}"
tree="$work/root"
machine=tevboot

started=$SECONDS
stage_started=$SECONDS
stage_name=""
stage() {
    [ -z "$stage_name" ] || printf '== %s: %d s\n' "$stage_name" $((SECONDS - stage_started))
    stage_name="$1"
    stage_started=$SECONDS
    [ -z "$1" ] || { echo; echo "== $1"; }
}

# The base tree: a minimal Debian 12 with systemd, made once. A lock, as CI
# may still be making it in the background when the test starts.
base_failed() { echo "FAIL: $*" >&2; exit 1; }
make_base() {
    mkdir -p "$work"
    exec 8>"$work/.base.lock"
    flock 8
    if [ ! -x "$work/base/lib/systemd/systemd" ]; then
        # The Debian mirror this machine's own apt uses: no other host is reachable.
        mirror="$(sed -n 's/^URIs: *//p' /etc/apt/sources.list.d/*.sources 2>/dev/null | grep -v security | head -n 1)"
        [ -n "$mirror" ] || mirror="$(awk '$1 == "deb" && $2 !~ /security/ {print $2; exit}' /etc/apt/sources.list)"
        [ -n "$mirror" ] || base_failed "no Debian mirror in this machine's apt sources"
        rm -rf "$work/base.new"
        debootstrap --variant=minbase --include=systemd,systemd-sysv,dbus bookworm "$work/base.new" "$mirror" \
            >"$work/debootstrap.log" 2>&1 || { tail -n 20 "$work/debootstrap.log" >&2; base_failed "debootstrap"; }
        # The same package sources as this machine, so that the package's
        # dependencies resolve to the versions it was built against.
        rm -f "$work/base.new/etc/apt/sources.list"
        for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
            [ -f "$f" ] || continue
            case "$f" in *.list) dest="$work/base.new/etc/apt/sources.list.d/host-$(basename "$f")" ;;
                *) dest="$work/base.new/etc/apt/sources.list.d/$(basename "$f")" ;; esac
            grep -q '^[^#]*deb\|^Types:' "$f" && cp "$f" "$dest"
        done
        echo tevboot >"$work/base.new/etc/hostname"
        mv "$work/base.new" "$work/base"
    fi
    exec 8>&-
}

if $base_only; then
    make_base
    exit 0
fi

stage "package"
DEBIAN_FRONTEND=noninteractive bash "$root/scripts/install-deps.sh"
deb="$(bash "$root/scripts/package.sh" | tail -n 1)"
cmake --build "$build" -j"$(nproc)" --target attendance-server-double tev-next >/dev/null
cached() { sed -n "s/^$1:STRING=//p" "$build/CMakeCache.txt"; }
version="$(cached TEV_VERSION)"
next_version="$(cached TEV_NEXT_VERSION)"
[ -n "$version" ] && [ -n "$next_version" ] && [ "$version" != "$next_version" ] || { echo "no two versions in $build" >&2; exit 1; }
version_re="${version//./\\.}"
next_re="${next_version//./\\.}"
echo "$deb ($version; the update offers $next_version)"

tmp="$(mktemp -d)"
chmod 755 "$tmp"
pids=()
nspawn=""
leader=""
# Commands inside the booted system.
in_ct() { nsenter -t "$leader" -m -u -i -n -p -r -w -- "$@"; }
journal() { in_ct journalctl --no-pager -q "$@" 2>/dev/null || true; }
fail() {
    echo "FAIL: $*" >&2
    if [ -n "$leader" ] && kill -0 "$leader" 2>/dev/null; then
        in_ct systemctl status --no-pager tev.service >&2 || true
        echo "-- journal of tev.service" >&2
        journal -u tev.service | tail -n 40 >&2
    fi
    for f in "$tree/var/lib/tev/tev-debug.log" "$tree/var/lib/tev/updater.log"; do
        [ ! -s "$f" ] || { echo "-- $f" >&2; tail -n 20 "$f" >&2; }
    done
    exit 1
}
shutdown_container() {
    [ -n "$nspawn" ] && kill -0 "$nspawn" 2>/dev/null || return 0
    in_ct systemctl poweroff >/dev/null 2>&1 || kill -TERM "$nspawn" 2>/dev/null || true
    for _ in $(seq 300); do kill -0 "$nspawn" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$nspawn" 2>/dev/null || true
    wait "$nspawn" 2>/dev/null || true
    nspawn=""
}
cleanup() {
    shutdown_container
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    rm -rf "$tmp"
}
trap cleanup EXIT

stage "debootstrap"
make_base

stage "install with apt"
rm -rf "$tree"
cp -a "$work/base" "$tree"
cp "$deb" "$tree/root/"
# The packages this machine fetched from the same sources for its own build,
# linked into the system's apt cache: apt takes one only where it matches the
# index's hash, so they spare the download and change nothing else.
find /var/cache/apt/archives -maxdepth 1 -name '*.deb' \
    -exec cp -l -t "$tree/var/cache/apt/archives/" {} + 2>/dev/null || true
debname="$(basename "$deb")"
systemd-nspawn -q -D "$tree" --register=no --keep-unit --pipe -- \
    sh -c "apt-get update -q >/dev/null && DEBIAN_FRONTEND=noninteractive apt-get install -y -q /root/$debname" \
    >"$tmp/apt.log" 2>&1 || { tail -n 30 "$tmp/apt.log" >&2; fail "apt-get install of the package"; }
grep -E "^(Setting up|Unpacking) tev " "$tmp/apt.log" | head -n 2
echo "$(grep -c '^Setting up' "$tmp/apt.log") packages set up"
[ -L "$tree/etc/systemd/system/graphical.target.wants/tev.service" ] || fail "the package did not enable tev.service"

# What a container lacks, and only that: a VT and a screen with a touch panel.
mkdir -p "$tree/etc/systemd/system/tev.service.d"
cat >"$tree/etc/systemd/system/tev.service.d/tev-boot-test.conf" <<'EOF'
[Service]
TTYPath=
TTYReset=no
TTYVHangup=no
TTYVTDisallocate=no
UtmpIdentifier=
StandardInput=null
Environment=WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1
Environment=QT_QPA_GENERIC_PLUGINS=tuiotouch QT_TUIOTOUCH_DELIVER_WITHOUT_FOCUS=1
Environment=QT_LOGGING_RULES=qt.scenegraph.time.renderloop=true
EOF

# The attendance-server double on a free port of the shared loopback; it
# also plays the cloud service and the update service.
port="$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')"
mkdir -p "$tmp/updates" "$tmp/stage"
strip -o "$tmp/stage/TEV" "$build/tests/next/TEV"
(cd "$tmp/stage" && 7za a -bd -y "$tmp/updates/tev-$next_version.zip" . >/dev/null)
cloud_sn="SN-boot-test"
cloud_key="$(python3 -c 'import secrets; print(secrets.token_hex(16))')"
double=""
start_double() { # updates folder, offer from:to, clock offset (ms)
    [ -z "$double" ] || { kill "$double" 2>/dev/null || true; wait "$double" 2>/dev/null || true; }
    local log="$tmp/double-$RANDOM.log"
    "$build/tests/attendance-server-double" --port "$port" --updates "$1" --cloud --tid 7 --sn "$cloud_sn" \
        --key "$cloud_key" --offer-update "$2" --ntph-offset "${3:-0}" >"$log" 2>&1 &
    double=$!
    pids+=("$double")
    double_log="$log"
    for _ in $(seq 100); do grep -q "double on" "$log" && return 0; sleep 0.1; done
    fail "attendance-server double did not start"
}
start_double "$tmp/updates" "$version:$next_version"

# The technician's settings, added to the ones the package wrote, and the
# terminal's cloud identity, given as the README says.
work_ini="$tree/var/lib/tev/tev.ini"
grep -qx 'clockControl=true' "$work_ini" || fail "the package did not give the terminal its clock"
cat >>"$work_ini" <<INI
[serverNQD]
ip=127.0.0.1
port=$port
[camera]
backend=scripted
[kyvor]
sstev=127.0.0.1
sstevPort=$port
[update]
user=terminal-7
token=T0ken-s3cret
serviceUrl=http://127.0.0.1:$port/v1
downloadUrl=http://127.0.0.1:$port/pkg
INI
# What decides what an update installs is root's: the update service, its
# credentials and the switch, in /etc/tev/update.ini (the terminal's user may
# read it, for the credentials, and not change it).
cat >"$tree/etc/tev/update.ini" <<INI
[update]
user=terminal-7
token=T0ken-s3cret
serviceUrl=http://127.0.0.1:$port/v1
downloadUrl=http://127.0.0.1:$port/pkg
requireSha256=true
switchCommand=systemctl start tev-update.service
stagingDir=/var/lib/tev/update
resultFile=/var/lib/tev-update/result.json
INI
chown 0:"$(awk -F: '$1 == "tev" {print $3}' "$tree/etc/group")" "$tree/etc/tev/update.ini"
chmod 0640 "$tree/etc/tev/update.ini"
printf 'tid=7\nsn=%s\nkey=%s\n' "$cloud_sn" "$cloud_key" \
    | systemd-nspawn -q -D "$tree" --register=no --keep-unit --pipe --user=tev --chdir=/var/lib/tev -- \
        /opt/tev/app/TEV -provision >"$tmp/provision.log" 2>&1 || { cat "$tmp/provision.log" >&2; fail "the terminal took no identity"; }

boot() {
    stage "boot${1:+ $1}"
    # The container's /dev/null is made like this machine's.
    [ "$(stat -c %a /dev/null)" = 666 ] || fail "this machine's /dev/null has mode $(stat -c %a /dev/null), not 666"
    systemd-nspawn -b -D "$tree" -M "$machine" --register=no --keep-unit --console=read-only \
        --capability=CAP_SYS_TIME >"$tmp/console-$RANDOM.log" 2>&1 &
    nspawn=$!
    # The booted system's init: nspawn's child that runs systemd (nspawn
    # forks a short-lived helper first).
    leader=""
    for _ in $(seq 300); do
        for child in $(pgrep -P "$nspawn" || true); do
            [ "$(cat "/proc/$child/comm" 2>/dev/null || true)" = systemd ] && leader="$child"
        done
        [ -n "$leader" ] && break
        kill -0 "$nspawn" 2>/dev/null || break
        sleep 0.1
    done
    [ -n "$leader" ] || fail "the container did not start"
    local state=""
    for _ in $(seq 60); do
        state="$(in_ct timeout 5 systemctl is-system-running --wait 2>/dev/null || true)"
        case "$state" in running|degraded) break ;; esac
        sleep 1
    done
    [ "$state" = running ] || { in_ct systemctl --failed --no-pager >&2 || true; fail "the system is $state, not running"; }
    echo "the system is running"
}

tev_log="$tree/var/lib/tev/tev-debug.log"
lines() { if [ -e "$1" ]; then wc -l <"$1"; else echo 0; fi; }
# Whether a line matching $2 (extended regex) came into file $1 after its line $3.
logged_since() { tail -n +"$(($3 + 1))" "$1" 2>/dev/null | grep -E -e "$2" >/dev/null; }
await() { # file, pattern, from line, tenths of a second
    for _ in $(seq "$4"); do logged_since "$1" "$2" "$3" && return 0; sleep 0.1; done
    return 1
}
# The kiosk's terminal: its pid (as the booted system numbers it) once it runs
# as tev from /opt/tev/app in /var/lib/tev on the kiosk's compositor, other than
# the pid $1; waits up to $2 tenths of a second.
kiosk_terminal() {
    local pid
    for _ in $(seq "${2:-600}"); do
        for pid in $(in_ct pgrep -u tev -x TEV || true); do
            [ "$pid" != "${1:-}" ] || continue
            if [ "$(in_ct readlink "/proc/$pid/exe")" = /opt/tev/app/TEV ] \
                && [ "$(in_ct readlink "/proc/$pid/cwd")" = /var/lib/tev ] \
                && in_ct cat "/proc/$pid/environ" | tr '\0' '\n' | grep -q '^WAYLAND_DISPLAY='; then
                echo "$pid"
                return 0
            fi
        done
        sleep 0.1
    done
    return 1
}
unit() { in_ct systemctl show -p "$1" --value tev.service; }
# A technician's restart. Manual starts count towards the unit's start limit
# (three a minute, after which the unit counts as failing and a recent update
# is rolled back), so a burst of restarts resets it first, as the README says.
restart_tev() { in_ct systemctl reset-failed tev.service; in_ct systemctl restart tev.service; }
# Taps, in pixels of cage's headless screen (1280 x 720; the terminal fills it).
tap() { python3 "$root/scripts/tuio-tap.py" 1280x720 "$1" "$2"; sleep 0.4; }
count_rows() { # table: its rows in the terminal's data store, read beside it
    python3 - "$tree/var/lib/tev/data.db" "$1" <<'PY'
import sqlite3, sys
db = sqlite3.connect("file:%s?mode=ro" % sys.argv[1], uri=True)
print(db.execute("SELECT count(*) FROM %s" % sys.argv[2]).fetchone()[0])
PY
}

boot
stage "the kiosk"
[ "$(in_ct systemctl is-enabled tev.service)" = enabled ] || fail "tev.service is not enabled"
mark=0
pid="$(kiosk_terminal)" || fail "no terminal in the kiosk"
[ "$(in_ct systemctl is-active tev.service)" = active ] || fail "tev.service is not active"
await "$tev_log" 'Frame rendered' "$mark" 300 || fail "the terminal drew no frame"
in_ct ps -o user=,pid=,args= -p "$pid"
echo "tev.service: $(unit ActiveState), main process $(in_ct ps -o args= -p "$(unit MainPID)")"
await "$double_log" "op=sync .*ver=W$version_re " 0 300 || fail "the terminal did not report $version to the cloud"

stage "kill -9 of the terminal"
restarts="$(unit NRestarts)"
in_ct kill -9 "$pid"
killed=$SECONDS
new="$(kiosk_terminal "$pid" 150)" || fail "no new terminal within 15 s of kill -9"
echo "a new terminal (pid $new, was $pid) after $((SECONDS - killed)) s; restarts $restarts -> $(unit NRestarts)"
[ "$(unit NRestarts)" -gt "$restarts" ] || fail "the service was not restarted"

stage "stop and start"
stop_mark="$(in_ct date '+%Y-%m-%d %H:%M:%S')"
in_ct systemctl stop tev.service
state="$(in_ct systemctl is-active tev.service || true)"
[ "$state" = inactive ] || fail "tev.service is $state after a stop"
[ "$(unit Result)" = success ] || fail "the stop ended with $(unit Result)"
! in_ct systemctl is-failed --quiet tev.service || fail "tev.service failed on its stop"
if journal -u tev.service --since "$stop_mark" | grep -E -i 'core dump|dumped core|Assertion|SIGABRT'; then
    fail "the stop dumped a core"
fi
[ -z "$(find "$tree/var/lib/tev" -maxdepth 1 -name 'core*')" ] || fail "a core file in the working folder"
# (the user's own service manager, which logind runs for the session, ends by itself later)
left="$(in_ct pgrep -a -u tev | grep -v -E '^[0-9]+ (/lib/systemd/systemd --user|\(sd-pam\))$' || true)"
[ -z "$left" ] || fail "processes outlived the stop: $left"
echo "stopped: $(unit ActiveState), result $(unit Result); $(journal -u tev.service --since "$stop_mark" | tail -n 1)"
in_ct systemctl start tev.service
pid="$(kiosk_terminal)" || fail "start did not bring the terminal back"
echo "started again (pid $pid)"

stage "the clock"
# The attendance server's clock 1.5 s ahead: the terminal sets the system
# clock through timedated (the container may; the clock is the machine's),
# then back again with a server 1.5 s behind.
clock_changes() { journal -u systemd-timedated.service | grep -c "Changed local time" || true; }
for offset in 1500 -1500; do
    changes="$(clock_changes)"
    start_double "$tmp/updates" "$version:$next_version" "$offset"
    restart_tev
    for _ in $(seq 600); do [ "$(clock_changes)" -gt "$changes" ] && break; sleep 0.1; done
    [ "$(clock_changes)" -gt "$changes" ] \
        || { grep -E "setSystemDate|setDateTime|FAILED" "$tev_log" | tail -n 5 >&2; fail "the terminal did not set the clock ($offset ms)"; }
    journal -u systemd-timedated.service | grep "Changed local time" | tail -n 1
done
start_double "$tmp/updates" "$version:$next_version"
restart_tev
pid="$(kiosk_terminal)" || fail "no terminal after the clock"

stage "an event"
# What an employee taps: their name in the list (the second row: one of the
# double's people with an attendance number), the kind "Práca", then
# "Príchod" (Entry).
people="$(count_rows ludia)"
[ "$people" -gt 0 ] || fail "the terminal has no people from its server"
events_before="$(count_rows prerusenia)"
mark="$(lines "$tev_log")"
await "$tev_log" 'Frame rendered' 0 300 || fail "the terminal drew no frame"
sleep 2
tap 640 420; tap 219 171; tap 638 420
for _ in $(seq 100); do [ "$(count_rows prerusenia)" -gt "$events_before" ] && break; sleep 0.1; done
events="$(count_rows prerusenia)"
[ "$events" -gt "$events_before" ] || fail "the taps recorded no event"
echo "people $people, events $events (one recorded by taps)"

boot_mark="$(lines "$double_log")"
stage "reboot"
in_ct systemctl reboot || true
for _ in $(seq 600); do kill -0 "$nspawn" 2>/dev/null || break; sleep 0.1; done
! kill -0 "$nspawn" 2>/dev/null || fail "the container did not go down for the reboot"
wait "$nspawn" 2>/dev/null || true
nspawn=""
boot "again"
pid="$(kiosk_terminal)" || fail "the terminal did not come back after the reboot"
[ "$(count_rows ludia)" = "$people" ] || fail "people $people before the reboot, $(count_rows ludia) after"
[ "$(count_rows prerusenia)" = "$events" ] || fail "events $events before the reboot, $(count_rows prerusenia) after"
await "$double_log" "op=sync .*ver=W$version_re " "$boot_mark" 300 || fail "the terminal came back without talking to its cloud"
echo "the terminal came back (pid $pid) with $people people and $events events"

stage "the programs are root's"
not_roots() { in_ct find /opt/tev /etc/tev \( ! -user root -o ! -group root -o -perm /022 \) ! -type l ! -path /etc/tev/update.ini; }
[ -z "$(not_roots)" ] || fail "not root's alone: $(not_roots)"
as_tev() { in_ct runuser -u tev -- "$@"; }
for attempt in "touch /opt/tev/app/planted" "mkdir /opt/tev/app/platforms" "cp /opt/tev/app/TEV /opt/tev/app/qt.conf" \
    "mv /opt/tev/app/TEV /opt/tev/app/TEV.old" "ln -s /tmp /opt/tev/app/link" "chmod 777 /opt/tev/app" \
    "mkdir /opt/tev/.app.new" "mv /opt/tev/app /opt/tev/.app.previous" "touch /opt/tev/app/TEV" "touch /etc/tev/update.ini"; do
    ! as_tev sh -c "$attempt" 2>/dev/null || fail "as the terminal's user: $attempt"
done
# polkit: the update's switch, and no other unit or verb.
for attempt in "start tev-rollback.service" "restart tev-update.service" "stop tev.service" "start getty@tty1.service"; do
    ! as_tev systemctl --no-ask-password $attempt 2>/dev/null || fail "as the terminal's user: systemctl $attempt"
done
echo "the terminal's user wrote nothing in /opt/tev and started no unit"

stage "the update through the Update button"
# What a technician taps on the kiosk's touch screen to update: the menu,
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
    await "$tev_log" 'UpdateHandOver::check4NewVersion\(\)' "$mark" 100 || fail "the setup screen did not open"
    for _ in $(seq 100); do [ "$(grep -c 'cmd=upd op=get' "$double_log")" -gt "$ups" ] && break; sleep 0.1; done
    sleep 1
    for x in $(seq 440 40 1240); do
        tap "$x" 129
        if logged_since "$tev_log" 'UpdateHandOver::runUpdate\(\)' "$mark"; then
            ! logged_since "$tev_log" 'Update info is INVALID|NOT started!|JSON file FAILED' "$mark" \
                || fail "the terminal did not hand over"
            return 0
        fi
    done
    fail "no tap reached the \"Update\" button"
}
snapshot() {
    (cd "$tree/opt/tev/app" && find . -printf '%p %y %m %u %g %s %l\n' | sort && find . -type f -print0 | sort -z | xargs -0 sha256sum)
}
restarts="$(unit NRestarts)"
old="$(kiosk_terminal)" || fail "no terminal before the update"
sleep 2
tap_update 2
for _ in $(seq 300); do in_ct kill -0 "$old" 2>/dev/null || break; sleep 0.1; done
! in_ct kill -0 "$old" 2>/dev/null || fail "the terminal that handed over still runs"
mark="$(lines "$tev_log")"
new="$(kiosk_terminal "$old")" || fail "no terminal came back after the hand-over"
await "$double_log" "op=sync .*ver=W$next_re " 0 600 || fail "the new terminal did not report $next_version to the cloud"
await "$tev_log" 'Frame rendered' "$mark" 300 || fail "the new terminal drew no frame"
in_ct kill -0 "$new" || fail "the new terminal ended"
cmp -s "$tmp/stage/TEV" "$tree/opt/tev/app/TEV" || fail "the new TEV is not in the program folder"
[ -z "$(find "$tree/opt/tev" -maxdepth 1 -name '.app.*' ! -name .app.previous ! -name .app.switch ! -name .app.lock)" ] \
    || fail "the update left beside the program folder: $(ls -a "$tree/opt/tev")"
[ -d "$tree/opt/tev/.app.previous" ] || fail "the update kept no previous version"
[ -z "$(not_roots)" ] || fail "the update left files that are not root's: $(not_roots)"
grep -q '"result": *"switched"' "$tree/var/lib/tev-update/result.json" || fail "no switch in result.json: $(cat "$tree/var/lib/tev-update/result.json")"
grep -q "RUXAPI: statusCode: 200" "$tree/var/lib/tev/updater.log" || fail "no update list in the wizard's updater.log"
# The switch asks the update service for the list itself.
grep -q "Listed .* SHA-256" "$tree/var/lib/tev-update/updater.log" || fail "the switch did not ask for the list"
for log in "$tree/var/lib/tev/updater.log" "$tree/var/lib/tev-update/updater.log"; do
    ! grep -q "T0ken-s3cret" "$log" || fail "the token is in $log"
done
echo "version $next_version runs in the kiosk (pid $new, was $old); tev.service $(unit ActiveState), restarts $restarts -> $(unit NRestarts)"
mark="$(lines "$double_log")"
restart_tev
old="$(kiosk_terminal)" || fail "the terminal did not come back under its service"
await "$double_log" "op=sync .*ver=W$next_re " "$mark" 300 || fail "the terminal came back without the new version"
echo "restarted by systemd: version $next_version (pid $old)"

# A new version that does not come up: its package (the terminal program
# replaced by a script) passes every check, is switched in, fails its starts,
# and the previous version comes back by itself.
rollback_stage() { # name, the script's command, version
    stage "a new version that $1"
    mkdir -p "$tmp/$3/pkg" "$tmp/$3/offer"
    printf '#!/bin/sh\n%s\n' "$2" >"$tmp/$3/pkg/TEV"
    chmod 755 "$tmp/$3/pkg/TEV"
    (cd "$tmp/$3/pkg" && 7za a -bd -y "$tmp/$3/offer/tev-$3.zip" . >/dev/null)
    start_double "$tmp/$3/offer" "$next_version:$3"
    restart_tev
    local old before tev_mark double_mark tapped back
    old="$(kiosk_terminal)" || fail "no terminal before the update to $3"
    before="$(snapshot)"
    tev_mark="$(lines "$tree/var/lib/tev/tev.log")"
    sleep 2
    tap_update 1
    tapped=$SECONDS
    double_mark="$(lines "$double_log")"
    for _ in $(seq 1800); do
        grep -q '"result": *"rolled back"' "$tree/var/lib/tev-update/update-report.json" 2>/dev/null \
            && [ "$tree/var/lib/tev-update/update-report.json" -nt "$tree/var/lib/tev-update/result.json" ] && break
        sleep 0.1
    done
    grep -q '"result": *"rolled back"' "$tree/var/lib/tev-update/update-report.json" 2>/dev/null \
        || fail "version $3 was not rolled back: $(cat "$tree/var/lib/tev-update/update-report.json" 2>/dev/null)"
    back="$(kiosk_terminal "$old" 900)" || fail "no terminal after the rollback from $3"
    await "$double_log" "op=sync .*ver=W$next_re " "$double_mark" 600 || fail "the cloud did not hear of version $next_version again"
    await "$tree/var/lib/tev/tev.log" "Nova verzia sa nespustila, vratena predchadzajuca: " "$tev_mark" 300 \
        || fail "the rollback is not in tev.log"
    [ "$(snapshot)" = "$before" ] || fail "the rollback did not bring back the program folder byte for byte"
    [ -z "$(not_roots)" ] || fail "the rollback left files that are not root's: $(not_roots)"
    echo "$(journal -u tev-update.service | grep -c Finished || true) switches; tev.service $(unit ActiveState) $(unit Result)"
    tail -n 1 "$tree/var/lib/tev-update/updater.log"
    grep "Nova verzia sa nespustila" "$tree/var/lib/tev/tev.log" | tail -n 1
    echo "version $next_version runs again (pid $back) $((SECONDS - tapped)) s after the tap on Update"
}
rollback_stage "exits at once" "exit 1" "$next_version.2"
rollback_stage "hangs before its event loop" "exec sleep 3600" "$next_version.3"

stage "a refused update"
mkdir -p "$tmp/hostile"
python3 - "$tmp/hostile/tev-hostile.zip" <<'PY'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w") as z:
    z.writestr("TEV", "#!/bin/sh\necho hostile\n")
    z.writestr("../../var/lib/tev/planted.txt", "planted\n")
PY
start_double "$tmp/hostile" "$next_version:$next_version.1"
restart_tev
old="$(kiosk_terminal)" || fail "no terminal before the refused update"
before="$(snapshot)"
updater_mark="$(lines "$tree/var/lib/tev/updater.log")"
sleep 2
tap_update 1
mark="$(lines "$double_log")"
await "$tree/var/lib/tev/updater.log" 'leaves the folder' "$updater_mark" 600 || fail "the refusal's reason is not in updater.log"
again="$(kiosk_terminal "$old")" || fail "the terminal did not come back after the refused update"
await "$double_log" "op=sync .*ver=W$next_re " "$mark" 300 || fail "the terminal came back without its version $next_version"
[ "$(snapshot)" = "$before" ] || fail "the refused update changed the program folder"
[ -z "$(find "$tree/opt/tev" -maxdepth 1 -name '.app.*' ! -name .app.previous ! -name .app.switch ! -name .app.lock)" ] \
    || fail "the refused update left beside the program folder: $(ls -a "$tree/opt/tev")"
[ ! -e "$tree/var/lib/tev/planted.txt" ] || fail "the hostile entry was written"
[ "$(in_ct systemctl is-active tev.service)" = active ] || fail "tev.service ended during the refused update"
tail -n +"$((updater_mark + 1))" "$tree/var/lib/tev/updater.log" | grep "leaves the folder" | tail -n 1
echo "refused; program folder byte-identical; version $next_version runs again (pid $again)"

stage "a power cut right after the exchange"
# A switch that the system's update step (tev-update.service, started by the
# terminal's user through polkit as the wizard does) cuts off right after
# its exchange: the whole container is killed as soon as the program folder
# is the new tree. The previous version is made large (a stand-in when a
# rollback left none), so that the step spends a while removing it after the
# exchange.
power="$next_version.4"
mkdir -p "$tmp/$power/offer"
cp "$tmp/updates/tev-$next_version.zip" "$tmp/$power/offer/tev-$power.zip"
start_double "$tmp/$power/offer" "$next_version:$power"
restart_tev
kiosk_terminal >/dev/null || fail "no terminal before the power cut"
[ "$(cat "$tree/opt/tev/app/VERSION")" = "$next_version" ] || fail "VERSION holds $(cat "$tree/opt/tev/app/VERSION"), not $next_version"
# (A rollback drops the version it replaced: the previous version may be gone.)
mkdir -p "$tree/opt/tev/.app.previous"
python3 - "$tree/opt/tev/.app.previous/bulk" <<'PY'
import os, sys
for d in range(200):
    folder = os.path.join(sys.argv[1], str(d))
    os.makedirs(folder)
    for f in range(400):
        open(os.path.join(folder, str(f)), "w").close()
PY
staged="1-tev-$power.zip"
as_tev sh -c "umask 077; mkdir -p /var/lib/tev/update && cat >/var/lib/tev/update/$staged" <"$tmp/$power/offer/tev-$power.zip"
printf '{"id":"power-cut","updates":[{"sw":"TEV","from":"%s","to":"%s","fromId":1,"toId":2}],"packages":["%s"]}\n' \
    "$next_version" "$power" "$staged" | as_tev sh -c "umask 077; cat >/var/lib/tev/update/request.json"
switch_mark="$(lines "$tree/var/lib/tev-update/updater.log")"
as_tev systemctl --no-ask-password --no-block start tev-update.service || fail "the terminal's user cannot start tev-update.service"
# The moment the program folder is the tree the record names: the container goes.
python3 - "$tree/opt/tev" "$leader" <<'PY' || fail "the switch did not come to its exchange"
import os, signal, sys, time
parent, leader = sys.argv[1], int(sys.argv[2])
deadline = time.time() + 240
while time.time() < deadline:
    try:
        record = dict(l.split("=", 1) for l in open(parent + "/.app.switch").read().splitlines() if "=" in l)
        st = os.lstat(parent + "/app")
    except (OSError, ValueError):
        time.sleep(0.001)
        continue
    if record.get("state") == "switching" and record.get("tree") == "%d:%d" % (st.st_dev, st.st_ino):
        os.kill(leader, signal.SIGKILL)
        print("killed the container right after the exchange to %s" % record.get("to"))
        sys.exit(0)
    time.sleep(0.001)
sys.exit(1)
PY
for _ in $(seq 300); do kill -0 "$nspawn" 2>/dev/null || break; sleep 0.1; done
! kill -0 "$nspawn" 2>/dev/null || fail "the container outlived its init"
wait "$nspawn" 2>/dev/null || true
nspawn=""
grep -qx 'state=switching' "$tree/opt/tev/.app.switch" || fail "the record does not say switching after the kill"
[ -d "$tree/opt/tev/.app.new" ] || fail "the kill came too late: the replaced tree was kept already"
echo "left by the kill: $(ls -A "$tree/opt/tev" | tr '\n' ' ')"
boot "after the power cut"
pid="$(kiosk_terminal)" || fail "no terminal after the power cut"
recovered="$(in_ct systemctl show -p ExecMainExitTimestampMonotonic --value tev-recover.service)"
kiosk_started="$(in_ct systemctl show -p ExecMainStartTimestampMonotonic --value tev.service)"
[ "$(in_ct systemctl show -p Result --value tev-recover.service)" = success ] || fail "tev-recover.service did not succeed"
[ "${recovered:-0}" -gt 0 ] && [ "$recovered" -le "$kiosk_started" ] \
    || fail "the recovery ended at $recovered, the kiosk started at $kiosk_started"
logged_since "$tree/var/lib/tev-update/updater.log" "after an interrupted run: .*kept the replaced tree as the previous version" "$switch_mark" \
    || fail "the recovery did not complete the switch: $(tail -n 5 "$tree/var/lib/tev-update/updater.log")"
grep -qx 'state=switched' "$tree/opt/tev/.app.switch" || fail "the record: $(cat "$tree/opt/tev/.app.switch")"
grep -qx "to=TEV $power" "$tree/opt/tev/.app.switch" || fail "the record: $(cat "$tree/opt/tev/.app.switch")"
[ "$(cat "$tree/opt/tev/app/VERSION")" = "$power" ] || fail "VERSION holds $(cat "$tree/opt/tev/app/VERSION") after the recovery"
cmp -s "$tmp/stage/TEV" "$tree/opt/tev/app/TEV" || fail "the program folder is not the new tree after the recovery"
[ -x "$tree/opt/tev/app/updater" ] || fail "the program folder has no updater after the recovery"
[ -d "$tree/opt/tev/.app.previous" ] || fail "no previous version after the recovery"
[ -z "$(find "$tree/opt/tev" -maxdepth 1 -name '.app.*' ! -name .app.previous ! -name .app.switch ! -name .app.lock)" ] \
    || fail "the recovery left beside the program folder: $(ls -a "$tree/opt/tev")"
[ -z "$(not_roots)" ] || fail "after the recovery, not root's: $(not_roots)"
echo "completed at boot before the kiosk started (recovery ended at $recovered us, kiosk started at $kiosk_started us); VERSION $power; the terminal runs (pid $pid)"

stage "an older version through polkit"
# The terminal's user, as after a takeover, asks for the first version again
# by ids alone: the update service's list leads to $version, below $power.
start_double "$tmp/updates" "$power:$version"
before="$(snapshot)"
staged="1-tev-$next_version.zip"
as_tev sh -c "umask 077; cat >/var/lib/tev/update/$staged" <"$tmp/updates/tev-$next_version.zip"
printf '{"id":"older","updates":[{"sw":"TEV","fromId":1,"toId":2}],"packages":["%s"]}\n' "$staged" \
    | as_tev sh -c "umask 077; cat >/var/lib/tev/update/request.json"
! as_tev systemctl --no-ask-password start tev-update.service 2>/dev/null || fail "the older version was applied"
result="$(cat "$tree/var/lib/tev-update/result.json")"
grep -q '"result": *"refused"' <<<"$result" && grep -q '"code": *"downgrade"' <<<"$result" && grep -q '"request": *"older"' <<<"$result" \
    || fail "not refused as older: $result"
[ "$(snapshot)" = "$before" ] || fail "the refused older version changed the program folder"
[ "$(cat "$tree/opt/tev/app/VERSION")" = "$power" ] || fail "VERSION holds $(cat "$tree/opt/tev/app/VERSION")"
echo "refused: $(sed -n 's/.*"reason": *"\(.*\)",*$/\1/p' <<<"$result")"

stage "a reinstall after planted files"
# What a takeover of the terminal could leave while the program folder was
# still the terminal's user's (planted here as root): Qt's search paths, a
# plug-in folder, update settings; and what an update left beside it.
mkdir -p "$tree/opt/tev/app/platforms" "$tree/opt/tev/app/face-model/extra"
printf '[Paths]\nPlugins=/var/lib/tev\n' >"$tree/opt/tev/app/qt.conf"
cp "$tree/opt/tev/app/TEV" "$tree/opt/tev/app/platforms/libqwayland-generic.so"
printf '[update]\nserviceUrl=http://planted.invalid/v1\n' >"$tree/opt/tev/app/ozr.ini"
touch "$tree/opt/tev/app/face-model/extra/net.onnx" "$tree/opt/tev/app/$(printf 'new\nline')"
chown -R "$(awk -F: '$1 == "tev" {print $3 ":" $4}' "$tree/etc/passwd")" "$tree/opt/tev/app/platforms" "$tree/opt/tev/app/qt.conf"
in_ct env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --reinstall "/root/$debname" >"$tmp/reinstall.log" 2>&1 \
    || { tail -n 20 "$tmp/reinstall.log" >&2; fail "apt-get install --reinstall"; }
in_ct dpkg-query -L tev | grep '^/opt/tev/app/' | sort >"$tmp/listed"
(cd "$tree" && find opt/tev -mindepth 2 | sed 's|^|/|' | sort) >"$tmp/present"
diff "$tmp/listed" "$tmp/present" >&2 || fail "after the reinstall the program folder is not exactly the package's files"
[ -z "$(find "$tree/opt/tev" -mindepth 1 -maxdepth 1 ! -name app ! -name .app.lock)" ] || fail "left beside the program folder: $(ls -a "$tree/opt/tev")"
[ -z "$(not_roots)" ] || fail "after the reinstall, not root's: $(not_roots)"
changed="$(in_ct dpkg --verify tev | grep -v ' c /etc/tev/update.ini$' || true)"
[ -z "$changed" ] || fail "dpkg --verify tev: $changed"
pid="$(kiosk_terminal)" || fail "no terminal after the reinstall"
echo "exactly the package's $(wc -l <"$tmp/listed") files and folders; the terminal runs (pid $pid)"

stage "security"
in_ct systemd-analyze security --no-pager tev.service >"$tmp/security.txt" 2>&1 || true
exposure="$(sed -n 's/.*Overall exposure level for tev.service: \([0-9.]*\).*/\1/p' "$tmp/security.txt")"
[ -n "$exposure" ] || { cat "$tmp/security.txt" >&2; fail "no exposure level"; }
grep -E '^ *✗' "$tmp/security.txt" | sed 's/  */ /g' | head -n 40 || true
echo "exposure $exposure"
python3 -c "import sys; sys.exit(0 if float('$exposure') <= 3.5 else 1)" || fail "exposure $exposure is above 3.5"

stage "purge"
in_ct env DEBIAN_FRONTEND=noninteractive apt-get purge -y -q tev >"$tmp/purge.log" 2>&1 || { cat "$tmp/purge.log" >&2; fail "apt-get purge"; }
[ ! -e "$tree/opt/tev" ] || fail "/opt/tev left after the purge"
[ ! -e "$tree/var/lib/tev" ] || fail "/var/lib/tev left after the purge"
dangling="$(in_ct find /etc/systemd -xtype l -print)"
[ -z "$dangling" ] || fail "links left after the purge: $dangling"
load="$(unit LoadState)"; active="$(unit ActiveState)"
[ "$active" != failed ] || fail "tev.service is $load $active after the purge"
echo "purged: tev.service $load $active; no link left"

stage "shutdown"
shutdown_container
stage ""
echo
echo "boot test passed in $((SECONDS - started)) s"
