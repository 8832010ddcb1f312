#!/bin/sh
# A Debian 13 root with Wine 10, for running the Wine tests under a second Wine.
#
#   wine10-root.sh create          make it (once; later calls check it, and once
#                                  a day look for upgrades of its packages), as root
#   wine10-root.sh path            print the root in use: its current generation
#   wine10-root.sh lock            print its lock: a user holds it shared (flock -s)
#                                  for as long as it runs anything from the root
#   wine10-root.sh mirror          print the Debian mirror of this machine's apt sources
#   wine10-root.sh usable          say whether this user can use it, or why not
#   wine10-root.sh run [CMD...]    run CMD inside (default: a shell), with its mounts
#   wine10-root.sh hold DIR OWNER  keep the mounts for a test environment in DIR
#                                  until it is stopped or process OWNER ends
#   wine10-root.sh exec DIR CMD... run CMD inside the mounts held for DIR
#
# The root lives in the user's shared cache (scripts/cache.sh). Its stamp
# (the package list and the parts of this script that make it) names a link,
# wine10-root-HASH, to the stamp's current generation, wine10-root-HASH.gTIME:
# a folder that never changes once published. Where the daily look finds
# upgrades, a copy of the current generation is brought up to date in a
# private folder, published as a new generation, and the link turned to it;
# the old one stays for the runs that hold it, and the prune removes it once
# none does. KE_WINE10_ROOT names the link, or a root folder to use as it is.
#
# A run sees the root through a view of its own: a tmpfs with the root's
# entries bound into it, a /tmp and a home of its own, and the mounts (/proc,
# /sys, /dev, /dev/pts, /dev/shm and this checkout at its own path). They
# live in a private mount namespace: the host never sees them, a trap undoes
# them, and the kernel drops whatever is left when the last process inside
# ends, also after a crash or a kill. An ordinary user enters a user
# namespace of its own first, where it may mount.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/scripts/cache.sh"
self="$here/scripts/wine10-root.sh"

suite=trixie
# Wine with its 32-bit half, Marlett for the caption buttons, Liberation for
# Arial as on the host, ImageMagick for the screenshots, and the X extension
# libraries of both halves: without libxrandr2:i386 a 32-bit program in a
# virtual desktop sees a phantom second monitor above the screen.
PKGS="wine wine32:i386 wine64 fonts-wine fonts-liberation imagemagick
libxrandr2 libxrandr2:i386 libxi6 libxi6:i386 libxcursor1 libxcursor1:i386
libxinerama1 libxinerama1:i386 libxcomposite1 libxcomposite1:i386
libxxf86vm1 libxxf86vm1:i386"
PKGS=$(echo $PKGS)
# What the stamp says: the suite, the packages and the parts of this script
# that make the root. A root made otherwise is another entry.
want="$suite: $PKGS; made by $(sed -n '/^create() {/,/^}/p; /^_install)/,/^    ;;/p' "$self" | ke_hash)"
# link: the stamp's link to its current generation (or a folder that
# KE_WINE10_ROOT names). root: the generation in use, the files that Wine 10
# runs from. top: the root as this process sees it, where it mounts and
# chroots: the root itself while it is made, else a view of it (make_view).
link=${KE_WINE10_ROOT:-$(ke_entry "$ke_cache/wine10-root" "$want")}
resolve() {
    if [ -L "$link" ]; then root=$(dirname "$link")/$(readlink "$link"); else root=$link; fi
    top=$root
}
resolve

die() { echo "wine10-root: $*" >&2; exit 1; }

# The Debian mirror this machine's own apt sources use.
mirror() {
    sh "$here/scripts/apt-sources.sh" |
        awk '$2 ~ /^(buster|bullseye|bookworm|trixie|forky|sid|oldstable|stable|testing|unstable)$/ { print $1; exit }'
}

# Root, or a user namespace of our own in which we count as root.
as_root() {
    if [ "$(id -u)" -eq 0 ]; then
        unshare --mount --propagation private "$@"
    else
        unshare --user --map-root-user --mount --propagation private "$@"
    fi
}

# The mounts, one per line in $mounted, undone in reverse order. /proc and
# /sys are bound, not mounted anew: a user namespace may not mount them.
mounted=""
mount_all() {
    for d in /proc /sys /dev /dev/pts /dev/shm "$@"; do
        mount_point "$d"
        mount --rbind "$d" "$top$d"
        mounted="$d
$mounted"
    done
}

umount_all() {
    printf '%s' "$mounted" | while IFS= read -r m; do
        [ -n "$m" ] || continue
        umount -R "$top$m" 2>/dev/null || umount -R -l "$top$m" 2>/dev/null || true
    done
    mounted=""
    if [ -n "${view:-}" ]; then
        umount -l "$view" 2>/dev/null || true
        rm -f "$view/.ke-maker"
        rmdir "$view" 2>/dev/null || true
    fi
}

# A run never writes into the root, which is published and shared, and an
# ordinary user may not even make a directory in it. It sees the root through
# a view of its own instead: a tmpfs with the root's entries bound into it.
# Where a mount point must be made, the directory that holds it becomes such
# a tmpfs in turn. The view's folder is held while it lives (a killed run's
# is swept).
view=""
make_view() {
    ke_sweep "${TMPDIR:-/tmp}/ke-wine10-view"
    ke_private 3 "${TMPDIR:-/tmp}/ke-wine10-view"
    view=$ke_new
    top=$view
    writable /
    # A /tmp and a home of its own: Wine keeps its servers' sockets in one
    # and its menus and caches in the other.
    mount -t tmpfs -o mode=1777 tmpfs "$top/tmp"
    mount -t tmpfs -o mode=700 tmpfs "$top/root"
    ours="$ours /tmp /root"
}
ours=""
writable() {
    mount -t tmpfs -o mode=755 tmpfs "$top$1"
    ours="$ours $1"
    for e in "$root$1"/* "$root$1"/.[!.]*; do
        [ -e "$e" ] || [ -L "$e" ] || continue
        t=$top$1/${e##*/}
        if [ -L "$e" ]; then
            cp -P "$e" "$t"
        elif [ -d "$e" ]; then
            mkdir "$t" && mount --rbind "$e" "$t"
        else
            : >"$t" && mount --bind "$e" "$t"
        fi
    done
}
mount_point() {
    [ -d "$top$1" ] && return 0
    [ -n "$view" ] || { mkdir -p "$top$1"; return; }
    a=$1
    while [ ! -d "$top$a" ]; do a=$(dirname "$a"); done
    # Never into a folder bound from the root.
    case " $ours " in *" $a "*) ;; *) writable "$a" ;; esac
    mkdir -p "$top$1"
}

inside() {
    chroot "$top" /usr/bin/env PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin "$@"
}

ready() { [ "$(cat "$root/.ke-ready" 2>/dev/null)" = "$want" ]; }

require_made() {
    ready || die "no Wine 10 root at $root (as root: sh scripts/setup.sh test)"
}

# Empty when this user can run Wine 10 here, else the reason.
unusable() {
    if ! ready; then
        echo "no Wine 10 root at $root"
    elif ! as_root true 2>/dev/null; then
        echo "this kernel does not let $(id -un) enter a mount namespace of its own (unshare)"
    fi
}

# The generation made in the private folder $1 published, and the link
# turned to it.
publish() {
    gen=$link.g$(date -u +%Y%m%d%H%M%S)
    ke_publish "$1" "$gen" || die "$gen is there already"
    ln -s "${gen##*/}" "$link.tmp.$$"
    mv -T "$link.tmp.$$" "$link"
    touch "$link.checked"
    resolve
}

# Made in a private folder and published once its stamp is in. debootstrap
# runs in a mount namespace of its own, so that its mounts go with it
# however it ends.
create() {
    ready && return 0
    [ "$(id -u)" -eq 0 ] || die "making the Wine 10 root needs root: as root, run 'sh scripts/setup.sh test' once; or KE_WINE10=OFF tests under Wine 8 alone"
    command -v debootstrap >/dev/null || die "debootstrap is missing (scripts/setup.sh test installs it)"
    # One checkout at a time makes it; the others wait, then find it made.
    ke_lock 9 -x "$link.make"
    resolve
    ready && return 0
    [ ! -e "$link" ] || [ -L "$link" ] || die "$link is not a Wine 10 root made by this script; remove it, or name another in KE_WINE10_ROOT"
    ke_sweep "$link"
    url=$(mirror)
    [ -n "$url" ] || die "no Debian mirror found in /etc/apt/sources.list*"
    ke_private 4 "$link"
    work=$ke_new
    trap 'ke_remove "$work"' EXIT
    trap 'exit 130' INT TERM HUP
    # Readable by the users who run from it.
    chmod 755 "$work"
    echo "wine10-root: debootstrap $suite from the machine's mirror into $work"
    unshare --mount --propagation private debootstrap --variant=minbase "$suite" "$work" "$url" >"$link.log" 2>&1 ||
        { tail -n 20 "$link.log" >&2; die "debootstrap failed (log: $link.log)"; }
    echo "wine10-root: installing Wine 10 inside"
    cp /etc/resolv.conf "$work/etc/resolv.conf" 2>/dev/null || true
    printf '#!/bin/sh\nexit 101\n' >"$work/usr/sbin/policy-rc.d"
    chmod +x "$work/usr/sbin/policy-rc.d"
    KE_WINE10_ROOT=$work as_root sh "$self" _install "$PKGS" >>"$link.log" 2>&1 ||
        { tail -n 20 "$link.log" >&2; die "installing inside failed (log: $link.log)"; }
    echo "$want" >"$work/.ke-ready"
    publish "$work"
    trap - EXIT
    echo "wine10-root: ready, $root: wine $(inside dpkg-query -W -f='${Version}' wine)"
    ke_unlock 9
    # Roots of other stamps that nobody used for a week.
    ke_prune "$ke_cache/wine10-root" "$root"
}

# Once a day, as root: a look for upgrades of the root's packages in what
# trixie offers now (Wine's point and security releases among them), with
# apt's lists in a tmpfs, so the root itself is not touched. Where there are
# some, a new generation. A root that KE_WINE10_ROOT names as a folder stays
# as it is; so does the root when the archive cannot be reached.
refresh() {
    [ "$(id -u)" -eq 0 ] && [ -L "$link" ] || return 0
    [ -n "$(find "$link.checked" -mmin -1440 2>/dev/null)" ] && return 0
    if ! ke_lock 9 -xn "$link.make"; then
        echo "wine10-root: another run is looking for upgrades; this one uses $root"
        return 0
    fi
    resolve
    ready || return 0
    [ -n "$(find "$link.checked" -mmin -1440 2>/dev/null)" ] && return 0
    rc=0
    n=$(as_root sh "$self" _check 2>>"$link.log") || rc=$?
    case $rc in
    0) ;;
    3) echo "wine10-root: cannot reach the archive (log: $link.log); the root stays as it is" >&2; return 0 ;;
    *) echo "wine10-root: the look for upgrades failed (log: $link.log); the root stays as it is" >&2; return 0 ;;
    esac
    if [ "${n:-0}" -eq 0 ]; then
        touch "$link.checked"
        echo "wine10-root: its packages are up to date"
        return 0
    fi
    echo "wine10-root: $n of its packages have upgrades: a new generation beside $root"
    ke_sweep "$link"
    ke_private 4 "$link"
    work=$ke_new
    trap 'ke_remove "$work"' EXIT
    trap 'exit 130' INT TERM HUP
    cp -a "$root/." "$work/"
    chmod 755 "$work"
    rm -f "$work/.ke-ready"
    rc=0
    KE_WINE10_ROOT=$work as_root sh "$self" _upgrade >>"$link.log" 2>&1 || rc=$?
    if [ $rc -ne 0 ]; then
        ke_remove "$work"
        trap - EXIT
        echo "wine10-root: bringing its packages up to date failed (log: $link.log); $root stays in use" >&2
        return 0
    fi
    echo "$want" >"$work/.ke-ready"
    old=$root
    publish "$work"
    trap - EXIT
    echo "wine10-root: ready, $root: wine $(inside dpkg-query -W -f='${Version}' wine)"
    ke_unlock 9
    # The one it replaced, once no run holds it.
    ke_prune "$ke_cache/wine10-root" "$root"
    [ -d "$old" ] && echo "wine10-root: $old stays until no run holds it"
    return 0
}

cmd=${1:-}
[ $# -gt 0 ] && shift
case $cmd in
create)
    create
    refresh
    # Generations replaced since, once no run holds them.
    [ -n "${KE_WINE10_ROOT:-}" ] || ke_prune "$ke_cache/wine10-root" "$root"
    ;;
path) echo "$root" ;;
lock) echo "$root.lock" ;;
mirror) mirror ;;
usable)
    why=$(unusable)
    [ -z "$why" ] || { echo "$why"; exit 1; }
    ;;
_install)
    trap umount_all EXIT
    trap 'exit 130' INT TERM HUP
    mount_all
    # An earlier install or upgrade that was cut short is finished first.
    inside sh -c "dpkg --print-foreign-architectures | grep -qx i386 || dpkg --add-architecture i386
        export DEBIAN_FRONTEND=noninteractive
        dpkg --configure -a && apt-get update -q &&
        apt-get install -y -q --no-install-recommends $1 && apt-get clean"
    ;;
_check)
    # How many packages have upgrades, with apt's lists and caches in a
    # tmpfs; exits 3 when the archive cannot be reached.
    trap umount_all EXIT
    trap 'exit 130' INT TERM HUP
    mount_all
    for d in /var/lib/apt/lists /var/cache/apt /tmp; do
        mount -t tmpfs tmpfs "$top$d"
        mounted="$d
$mounted"
    done
    mkdir -p "$top/var/lib/apt/lists/partial" "$top/var/cache/apt/archives/partial"
    inside sh -c "export DEBIAN_FRONTEND=noninteractive
        apt-get update -q --error-on=any >&2 || exit 3
        plan=\$(apt-get -s -q upgrade) || exit 1
        printf '%s\\n' \"\$plan\" | grep -c '^Inst' || true"
    ;;
_upgrade)
    # Exits 3 when the archive cannot be reached.
    trap umount_all EXIT
    trap 'exit 130' INT TERM HUP
    mount_all
    inside sh -c "export DEBIAN_FRONTEND=noninteractive
        dpkg --configure -a || exit 1
        apt-get update -q --error-on=any || exit 3
        apt-get upgrade -y -q --no-install-recommends && apt-get clean"
    ;;
run)
    require_made
    ke_use 9 "$root" || die "the Wine 10 root at $root was removed meanwhile; run this again"
    KE_WINE10_ROOT=$root as_root sh "$self" _run "$@"
    ;;
_run)
    trap umount_all EXIT
    trap 'exit 130' INT TERM HUP
    make_view
    mount_all "$here"
    [ $# -gt 0 ] || set -- /bin/bash
    inside "$@"
    ;;
hold)
    # The caller holds the root's lock shared for as long as this runs.
    require_made
    KE_WINE10_ROOT=$root as_root sh "$self" _hold "$@"
    ;;
_hold)
    dir=$1 owner=$2
    trap umount_all EXIT
    trap 'exit 0' INT TERM HUP
    make_view
    case $dir in "$here"/*) mount_all "$here" ;; *) mount_all "$here" "$dir" ;; esac
    echo "$top" >"$dir/ns.root"
    echo $$ >"$dir/ns.pid"
    mine() { [ "$(cat "$dir/ns.pid" 2>/dev/null)" = $$ ]; }
    while kill -0 "$owner" 2>/dev/null && mine; do sleep 1; done
    # The owner is gone without stopping the environment: stop it here.
    if mine; then
        WINEPREFIX="$dir/prefix" inside wineserver -k 2>/dev/null || true
        # Only an Xvfb: by now the number may belong to another process.
        x=$(cat "$dir/xvfb.pid" 2>/dev/null || true)
        [ -n "$x" ] && [ "$(cat "/proc/$x/comm" 2>/dev/null)" = Xvfb ] && kill "$x" 2>/dev/null || true
        rm -f "$dir/ns.pid"
    fi
    ;;
exec)
    require_made
    dir=$1
    shift
    [ -f "$dir/ns.pid" ] || die "no Wine 10 environment held for $dir"
    user=""
    [ "$(id -u)" -eq 0 ] || user="--user --preserve-credentials"
    exec nsenter --target "$(cat "$dir/ns.pid")" --mount $user -- \
        chroot "$(cat "$dir/ns.root")" /usr/bin/env PATH=/usr/local/bin:/usr/bin:/bin "$@"
    ;;
*)
    sed -n '2,33p' "$self" | sed 's/^# \{0,1\}//' >&2
    exit 2
    ;;
esac
