#!/bin/sh
# One test environment in DIR, and the sandbox that every program of it runs in:
#   wine-env.sh start DIR [--wine=8|10] [--dpi=N] [--screen=WxH]
#                                 a prefix, an X server and a virtual desktop
#   wine-env.sh prefix DIR [--wine=8|10]    a prefix alone, for console programs
#   wine-env.sh run DIR CMD...    CMD in DIR's sandbox (a DIR with none gets
#                                 a Wine 8 prefix first)
#   wine-env.sh stop DIR
#   wine-env.sh usable            fails, saying why, where no sandbox can be made
# The sandbox (bubblewrap) shows this Wine's system read-only (the host's for
# Wine 8, the Debian 13 root of scripts/wine10-root.sh for Wine 10), the
# checkout read-only and no home; DIR alone is writable, its tmp the /tmp.
# The X server takes only clients with DIR's cookie. The prefix is DIR's own
# copy of one booted once per Wine in the user's cache, but for its system
# folders, which each sandbox binds read-only from there. The screen grows
# with --dpi from 1024 x 768 unless --screen gives it. The set-up looks at its
# owner (its caller, or KE_SETUP_OWNER) at each step and stops once it is gone;
# a watcher stops the environment when the owner ends without doing so. Waits
# grow with KE_TEST_TIMESCALE.
set -eu
here=$(cd "$(dirname "$0")/../.." && pwd)
self=$here/tests/wine/wine-env.sh
. "$here/scripts/cache.sh"
action=${1:?}
shift
[ "$action" = usable ] || { dir=$(realpath -m -- "${1:?}") && shift && ke_owned "$dir" || exit 1; }
wine=8 dpi=96 screen=
if [ "$action" != run ]; then
    for a; do
        case $a in
        --wine=8 | --wine=10) wine=${a#--wine=} ;;
        --dpi=*) dpi=${a#--dpi=} ;;
        --screen=[0-9]*x[0-9]*) screen=${a#--screen=} ;;
        *) printf 'wine-env: unknown option %s\n' "$a" >&2; exit 2 ;;
        esac
    done
fi
# The prefix's folders that stay the template's, read-only.
system_folders="system32 syswow64 winsxs"
export KE_SETUP_OWNER=${KE_SETUP_OWNER:-$PPID}
owner=$KE_SETUP_OWNER

# Tenths of a second, times KE_TEST_TIMESCALE.
scaled() { awk -v t="$1" -v s="${KE_TEST_TIMESCALE:-1}" 'BEGIN { if (s + 0 <= 0) s = 1; printf "%d", t * s + 0.5 }'; }
alive() { kill -0 "$owner" 2>/dev/null || { printf '%s\n' "wine-env: process $owner ended; the set-up of $dir stops" >&2; stop; exit 1; }; }
# wait_for TENTHS PID CONDITION...: fails after that long, or once PID ends.
wait_for() {
    limit=$(scaled "$1") pid=$2 i=0
    shift 2
    until "$@"; do
        alive
        kill -0 "$pid" 2>/dev/null && [ $((i += 1)) -le "$limit" ] || return 1
        sleep 0.1
    done
}
# wait_server TENTHS: this prefix's wineserver has ended within that time.
wait_server() { timeout "$(($(scaled "$1") / 10 + 1))" sh "$self" run "$dir" wineserver -w 2>/dev/null; }

why_not() {
    command -v bwrap >/dev/null || { echo "bwrap is missing (scripts/setup.sh installs bubblewrap)"; return; }
    bwrap --unshare-user --ro-bind / / true 2>/dev/null || printf '%s\n' "bwrap cannot make a namespace here for $(id -un)"
}

# Execs CMD in the sandbox, the template and the root held meanwhile.
run() {
    # A prefix alone is made again where it is missing, or its template went.
    KE_KEEPER="" KE_TEMPLATE=""
    [ ! -f "$dir/env" ] || . "$dir/env"
    if [ ! -f "$dir/env" ] || { [ -z "$KE_KEEPER" ] && [ ! -f "$KE_TEMPLATE/.ke-ready" ]; }; then
        sh "$self" prefix "$dir" >&2 && . "$dir/env" || exit 1
    fi
    [ -z "$KE_TEMPLATE" ] || ke_use 9 "$KE_TEMPLATE" ||
        { printf 'wine-env: the prefix template %s is gone; start %s again\n' "$KE_TEMPLATE" "$dir" >&2; exit 1; }
    sys=""
    if [ "$KE_WINE" = 10 ]; then
        sys=$KE_WINE10_ROOT
        ke_use 8 "$sys" || { printf 'wine-env: the Wine 10 root %s is gone\n' "$sys" >&2; exit 1; }
    fi
    cmd=""
    for a; do cmd="$cmd $(ke_quote "$a")"; done
    set --
    for e in "$sys"/*; do
        n=${e##*/}
        case $n in dev | proc | sys | tmp | home | root | run | lost+found) continue ;; esac
        # In the root, bwrap makes the mount points for the checkout and DIR.
        case $here/:$dir/ in /$n/*:* | *:/$n/*) [ -z "$sys" ] || continue ;; esac
        if [ -L "$e" ]; then set -- "$@" --symlink "$(readlink "$e")" "/$n"; else set -- "$@" --ro-bind "$e" "/$n"; fi
    done
    # Writable: DIR, and nothing else.
    set -- "$@" --dev /dev --proc /proc --ro-bind /proc/sys /proc/sys --ro-bind /sys /sys --bind "$dir/tmp" /tmp --bind "$dir/shm" /dev/shm \
        --ro-bind "$here" "$here" --bind "$dir" "$dir"
    for f in $system_folders; do
        [ -z "$KE_TEMPLATE" ] || set -- "$@" --ro-bind "$KE_TEMPLATE/prefix/drive_c/windows/$f" "$WINEPREFIX/drive_c/windows/$f"
    done
    case $PWD/ in "$here"/* | "$dir"/*) at=$PWD ;; *) at=$dir ;; esac
    # The keeper's namespaces, where the Wine server and every program of the
    # environment reach one another (and nothing outside); a prefix alone
    # gets namespaces of its own.
    if [ -n "${KE_KEEPER:-}" ]; then
        ours "$KE_KEEPER" && exec 3<"/proc/$KE_KEEPER/ns/user" 4<"/proc/$KE_KEEPER/ns/pid" ||
            { printf 'wine-env: the environment in %s was stopped\n' "$dir" >&2; exit 1; }
        set -- "$@" --userns 3 --pidns 4
    else
        set -- "$@" --unshare-user --unshare-pid $(as_user)
    fi
    # Fontconfig finds its folders by XDG's names: a Windows program's Unix
    # side has no HOME, and Wine 10's Fontconfig says "out of memory" without.
    set -- "$@" --setenv HOME "$dir/home" --setenv XDG_CACHE_HOME "$dir/home/.cache" \
        --setenv XDG_CONFIG_HOME "$dir/home/.config" --setenv XDG_DATA_HOME "$dir/home/.local/share"
    eval "exec bwrap --unshare-ipc \"\$@\" --chdir \"\$at\" --setenv KE_ENV \"\$dir\" \
        --unsetenv TMPDIR --unsetenv XDG_RUNTIME_DIR $cmd"
}

# Root too runs as an ordinary user inside, with no power over the host.
as_user() { if [ "$(id -u)" -eq 0 ]; then echo --uid 1000 --gid 1000; fi; }
# ours PID: PID is a process of this environment, by the mark of its sandbox.
ours() { grep -qsxzF "KE_ENV=$dir" "/proc/$1/environ"; }
members() { grep -lsxzF "KE_ENV=$dir" /proc/[0-9]*/environ 2>/dev/null | cut -d/ -f3 | grep -vx "$$" || true; }
desktop_up() { for p in $(members); do [ "$(cat "/proc/$p/comm" 2>/dev/null)" != explorer.exe ] || return 0; done; return 1; }
# The keeper: a process whose namespaces every program of the environment
# runs in; all of them end with it.
keep() {
    KE_ENV=$dir setsid bwrap --unshare-user --unshare-pid $(as_user) --ro-bind / / --info-fd 3 sleep infinity \
        3>"$dir/keeper.json" </dev/null >/dev/null 2>&1 &
    wait_for 300 $! grep -q child-pid "$dir/keeper.json" || { echo "wine-env: the sandbox's keeper did not start" >&2; return 1; }
    printf 'export KE_KEEPER=%s\n' "$(sed -n 's/.*"child-pid": *\([0-9]*\).*/\1/p' "$dir/keeper.json")" >>"$dir/env" &&
        . "$dir/env"
}
stop() (
    [ ! -f "$dir/env" ] || . "$dir/env"
    [ -z "${KE_KEEPER:-}" ] || ! ours "$KE_KEEPER" || kill -KILL "$KE_KEEPER"
    x=$(cat "$dir/xvfb.pid" 2>/dev/null) && [ "$(cat "/proc/$x/comm" 2>/dev/null)" = Xvfb ] && kill "$x" 2>/dev/null || true
    # And what else of it runs: a prefix's lingering server, the sandboxes.
    i=0
    while p=$(members) && [ -n "$p" ] && [ $((i += 1)) -le 100 ]; do
        kill -KILL $p 2>/dev/null || true
        sleep 0.1
    done
    rm -f "$dir/env" "$dir/watch.pid" "$dir/xvfb.pid"
)

watch() {
    . "$dir/env"
    [ -z "$KE_TEMPLATE" ] || ke_use 6 "$KE_TEMPLATE" || exit 1
    [ "$KE_WINE" != 10 ] || ke_use 7 "$KE_WINE10_ROOT" || exit 1
    # Its pid, named before the set-up goes on (a newer watcher or the stop takes
    # it); a look that fails ends the watch, never the environment.
    echo $$ >"$dir/watch.pid.new" && mv -f "$dir/watch.pid.new" "$dir/watch.pid" && : >"$dir/watch.ok" || exit 1
    mine() { [ "$(cat "$dir/watch.pid" 2>/dev/null)" = $$ ]; }
    while kill -0 "$owner" 2>/dev/null; do mine || exit 0; sleep 1; done
    mine || exit 0
    # A set-up still running stops what it starts after this look itself.
    while [ -f "$dir/setup.running" ] && kill -0 "$KE_SETUP" 2>/dev/null; do sleep 1; done
    printf '%s\n' "wine-env: process $owner ended without stopping $dir; stopping it"
    stop
}
start_watch() {
    rm -f "$dir/watch.ok"
    # $! is the watcher's: setsid needs no fork in a shell without job control.
    KE_SETUP=$$ setsid sh "$self" _watch "$dir" </dev/null >"$dir/watch.log" 2>&1 &
    wait_for 300 $! [ -f "$dir/watch.ok" ] || { cat "$dir/watch.log" >&2; return 1; }
}

# The file "env" that names this environment's Wine, root, template and prefix.
write_env() {
    mkdir -p "$dir/prefix" "$dir/tmp" "$dir/shm" "$dir/home" &&
        printf 'export %s\n' "KE_WINE=$wine" "KE_WINE10_ROOT=$(ke_quote "$KE_WINE10_ROOT")" \
            "KE_TEMPLATE=$(ke_quote "$1")" "WINEPREFIX=$(ke_quote "$dir/prefix")" \
            "WINEDEBUG=\"\${WINEDEBUG:--all}\" WINEDLLOVERRIDES='mscoree,mshtml=' LC_ALL=C.UTF-8" "KE_KEEPER=" \
            >"$dir/env" && echo "unset DISPLAY XAUTHORITY" >>"$dir/env"
}
# An X server for DIR's cookie alone (Xvfb picks a free display, and names it
# once it takes connections; it takes every cookie in its file, whatever the
# display), added to "env".
open_display() {
    alive
    (umask 077 && : >"$dir/xauth") && cookie=$(mcookie) && xauth -q -f "$dir/xauth" add :0 . "$cookie" || return 1
    Xvfb -displayfd 3 -auth "$dir/xauth" -screen 0 "${1}x${2}x24" -dpi "$dpi" -nolisten tcp \
        3>"$dir/display" >"$dir/xvfb.log" 2>&1 &
    echo $! >"$dir/xvfb.pid" || return 1
    wait_for 300 $! [ -s "$dir/display" ] ||
        { stop; echo "wine-env: Xvfb did not start:" >&2; tail -n 8 "$dir/xvfb.log" >&2; return 1; }
    n=$(tr -dc 0-9 <"$dir/display")
    xauth -q -f "$dir/xauth" add ":$n" . "$cookie" &&
        printf 'export DISPLAY=:%s XAUTHORITY=%s\n' "$n" "$(ke_quote "$dir/xauth")" >>"$dir/env" && . "$dir/env"
}

# Boots a prefix in DIR, on an X server of its own, and stops.
boot() {
    trap stop EXIT
    trap 'exit 130' INT TERM HUP
    write_env ""
    keep
    start_watch
    open_display 1024 768
    alive
    sh "$self" run "$dir" wineboot -i >"$dir/wineboot.log" 2>&1
    wait_server 1200 || { sh "$self" run "$dir" wineserver -k; wait_server 300 || true; }
    # Marlett, for the caption buttons, is found only in the prefix.
    f=$KE_WINE10_ROOT/usr/share/wine/fonts/marlett.ttf
    [ "$wine" = 10 ] || f=/usr/share/wine/fonts/marlett.ttf
    [ ! -f "$f" ] || cp "$f" "$WINEPREFIX/drive_c/windows/Fonts/"
}
# The prefix booted once for this Wine ($tpl), stamped with its packages and
# the function that boots it.
template() {
    v=$(dpkg-query --admindir="${KE_WINE10_ROOT:-}/var/lib/dpkg" -W -f='${Version} ' wine wine32:i386 wine64 fonts-wine) ||
        { printf '%s\n' "wine-env: Wine $wine's packages cannot be read" >&2; return 1; }
    want="wine $v; booted by $(sed -n '/^boot() {/,/^}/p' "$self" | ke_hash)"
    tpl=$(ke_entry "$ke_cache/prefix-wine$wine" "$want")
    [ "$(cat "$tpl/.ke-ready" 2>/dev/null)" != "$want" ] || return 0
    ke_lock 9 -x "$tpl.make" || return 1
    if [ "$(cat "$tpl/.ke-ready" 2>/dev/null)" != "$want" ]; then
        [ ! -e "$tpl" ] || { printf 'wine-env: %s is not a prefix of this Wine; remove it\n' "$tpl" >&2; return 1; }
        ke_sweep "$tpl"
        ke_private 8 "$tpl" || { printf 'wine-env: cannot make a folder beside %s\n' "$tpl" >&2; return 1; }
        new=$ke_new
        printf 'wine-env: booting the Wine %s prefix that test environments copy, in %s\n' "$wine" "$tpl"
        sh "$self" _boot "$new/boot" --wine="$wine" 8>&- 9>&- && mv "$new/boot/prefix" "$new/prefix" &&
            ke_remove "$new/boot" && printf '%s\n' "$want" >"$new/.ke-ready" || { ke_remove "$new"; return 1; }
        ke_publish "$new" "$tpl" || printf 'wine-env: another run made %s meanwhile; it is used\n' "$tpl"
        ke_unlock 8
        ke_prune "$ke_cache/prefix-wine$wine" "$tpl"
    fi
    ke_unlock 9
}
# DIR's own prefix: the template's files copied, its system folders left
# empty for the sandbox to bind.
copy_prefix() {
    template && ke_use 6 "$tpl" || { printf 'wine-env: no prefix to copy in %s\n' "$tpl" >&2; return 1; }
    set --
    for f in $system_folders; do set -- "$@" --exclude="./drive_c/windows/$f/*"; done
    write_env "$tpl" && tar -C "$tpl/prefix" "$@" -cf - . | tar -C "$dir/prefix" -xf - ||
        { printf 'wine-env: cannot copy %s into %s\n' "$tpl/prefix" "$dir" >&2; return 1; }
    ke_unlock 6
}

case $action in
usable) why=$(why_not) && [ -z "$why" ] || { printf '%s\n' "$why"; exit 1; }; exit 0 ;;
run) run "$@" ;;
stop) stop; exit 0 ;;
_watch) watch; exit 0 ;;
start | prefix | _boot) ;;
*) printf 'wine-env: unknown action %s\n' "$action" >&2; exit 2 ;;
esac
why=$(why_not) && [ -z "$why" ] || { printf '%s\n' "wine-env: $why" >&2; exit 1; }
if [ "$wine" = 10 ] && [ -z "${KE_WINE10_ROOT:-}" ]; then
    KE_WINE10_ROOT=$(sh "$here/scripts/wine10-root.sh" path) || exit 1
fi
[ "$wine" = 10 ] || KE_WINE10_ROOT=""
export KE_WINE10_ROOT
# What an earlier run left, if it was killed before its cleanup.
stop
ke_remove "$dir" && mkdir -p "$dir" || exit 1
case $action in
_boot) boot; exit 0 ;;
prefix) copy_prefix; exit 0 ;;
esac

# The servers and the desktop outlive this script: they write to logs of
# their own, since ctest waits for every process that holds its output.
start() {
    width=$((1024 * dpi / 96)) height=$((768 * dpi / 96))
    [ -z "$screen" ] || width=${screen%x*} height=${screen#*x}
    if [ -n "${FONTCONFIG_FILE:-}" ]; then
        # Other fonts than the template's registry holds: booted afresh.
        sh "$self" _boot "$dir/boot" --wine="$wine" && write_env "" && rmdir "$dir/prefix" &&
            mv "$dir/boot/prefix" "$dir/prefix" && ke_remove "$dir/boot" || return 1
    else
        copy_prefix || return 1
    fi
    alive
    keep && start_watch && open_display "$width" "$height" || return 1
    printf '%s\n' "wine-env: Wine $(dpkg-query --admindir="${KE_WINE10_ROOT:-}/var/lib/dpkg" -W -f='${Version}' wine),\
 prefix $WINEPREFIX on display $DISPLAY at $dpi dpi, ${width}x${height}"
    # Every program in one virtual desktop, as "wine explorer /desktop=ke,WxH"
    # would, and its output on the Unix side (where explorer would give a
    # Wine 10 console program a console window of its own), at this density:
    # written into the registry's file before its server first reads it,
    # which spares a boot of Wine for "wine reg import".
    printf '%s\n' '' '[Software\\Wine\\Explorer] 0' '"Desktop"="ke"' '' '[Software\\Wine\\Explorer\\Desktops] 0' \
        "\"ke\"=\"${width}x${height}\"" '' '[Control Panel\\Desktop] 0' "\"LogPixels\"=dword:$(printf %08x "$dpi")" \
        >>"$WINEPREFIX/user.reg" || return 1
    # K: is a drive whose root the tests may fill.
    ln -sfn "$dir/kroot" "$WINEPREFIX/dosdevices/k:" || return 1
    alive
    nohup sh "$self" run "$dir" wine explorer "/desktop=ke,${width}x${height}" >/dev/null 2>&1 &
    # A launcher that ends may have left the desktop to a process of its own,
    # or to the driver's first window: only a wait, never a failure.
    wait_for 100 $! desktop_up || alive
    echo "wine-env: ready"
}
mkdir -p "$dir/shots" "$dir/work" "$dir/kroot"
: >"$dir/setup.running"
rc=0
# A subshell, which alive() ends once the owner is gone.
(start) </dev/null >"$dir/setup.log" 2>&1 || rc=$?
[ $rc -eq 0 ] || stop
rm -f "$dir/setup.running"
cat "$dir/setup.log"
exit $rc
