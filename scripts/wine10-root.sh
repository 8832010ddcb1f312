#!/bin/sh
# A Debian 13 root with Wine 10, for running the Wine tests under a second Wine.
#
#   wine10-root.sh create          make it (once; later calls check it, and once
#                                  a day bring its packages up to date), as root
#   wine10-root.sh path            print where it lives
#   wine10-root.sh lock            print its lock: a user holds it shared (flock -s)
#                                  for as long as it runs anything from the root
#   wine10-root.sh mirror          print the Debian mirror of this machine's apt sources
#   wine10-root.sh usable          say whether this user can use it, or why not
#   wine10-root.sh run [CMD...]    run CMD inside (default: a shell), with its mounts
#   wine10-root.sh hold DIR OWNER  keep the mounts for a test environment in DIR
#                                  until it is stopped or process OWNER ends
#   wine10-root.sh exec DIR CMD... run CMD inside the mounts held for DIR
#
# The root lives in the user's shared cache (scripts/cache.sh), in a folder of
# the stamp that made it, so checkouts whose package list or script differ
# each keep their own; KE_WINE10_ROOT names one folder instead. It is made
# beside that folder and renamed into it once its stamp is written; its
# packages are brought up to date only under the exclusive lock, which no
# user then holds. The mounts (/proc, /sys, /dev, /dev/pts, /dev/shm and
# this checkout at its own path) live in a private mount namespace: the host
# never sees them, a trap undoes them, and the kernel drops whatever is left
# when the last process inside ends, also after a crash or a kill. An
# ordinary user enters a user namespace of its own first, where it may mount.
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
# root: the real root, the files that Wine 10 runs from. top: the root as
# this process sees it, where it mounts and chroots: the root itself, or for
# an ordinary user a view of it (make_view).
root=${KE_WINE10_ROOT:-$(ke_entry "$ke_cache/wine10-root" "$want")}
top=$root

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
        KE_WINE10_VIEW=1 unshare --user --map-root-user --mount --propagation private "$@"
    fi
}

# The mounts, one per line in $mounted, undone in reverse order. /proc and
# /sys are bound, not mounted anew: a user namespace may not mount them.
mounted=""
mount_all() {
    [ -z "${KE_WINE10_VIEW:-}" ] || make_view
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
        rmdir "$view" 2>/dev/null || true
    fi
}

# An ordinary user may not make a directory in the root, whose files are
# root's. It sees the root through a view of its own instead: a tmpfs with
# the root's entries bound into it. Where a mount point must be made, the
# directory that holds it becomes such a tmpfs in turn.
view=""
make_view() {
    view=$(mktemp -d -t ke-wine10-view.XXXXXX)
    top=$view
    writable /
    # A /tmp of its own, as the root's belongs to root: Wine keeps its
    # servers' sockets there.
    mount -t tmpfs -o mode=1777 tmpfs "$top/tmp"
}
writable() {
    mount -t tmpfs -o mode=755 tmpfs "$top$1"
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
    mkdir -p "$top$1" 2>/dev/null && return 0
    [ -n "$view" ] || die "cannot make $top$1"
    a=$1
    while [ ! -d "$top$a" ]; do a=$(dirname "$a"); done
    writable "$a"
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

# Made in $root.new and renamed into place once its stamp is in. A root
# whose stamp is missing (its upgrade was cut short) is mended where it is:
# nobody uses a root without a stamp.
create() {
    ready && return 0
    [ "$(id -u)" -eq 0 ] || die "making the Wine 10 root needs root: as root, run 'sh scripts/setup.sh test' once; or KE_WINE10=OFF tests under Wine 8 alone"
    command -v debootstrap >/dev/null || die "debootstrap is missing (scripts/setup.sh test installs it)"
    # One checkout at a time makes it; the others wait, then find it made.
    ke_lock 9 -x "$root.lock"
    ready && return 0
    if [ -d "$root" ]; then
        work=$root
        echo "wine10-root: mending $root, whose last upgrade did not finish"
    else
        work=$root.new
        if [ ! -f "$work/.ke-bootstrapped" ]; then
            url=$(mirror)
            [ -n "$url" ] || die "no Debian mirror found in /etc/apt/sources.list*"
            rm -rf "$work"
            mkdir -p "$(dirname "$work")"
            echo "wine10-root: debootstrap $suite from the machine's mirror into $work"
            debootstrap --variant=minbase "$suite" "$work" "$url" >"$root.log" 2>&1 ||
                { tail -n 20 "$root.log" >&2; die "debootstrap failed (log: $root.log)"; }
            touch "$work/.ke-bootstrapped"
        fi
    fi
    echo "wine10-root: installing Wine 10 inside"
    cp /etc/resolv.conf "$work/etc/resolv.conf" 2>/dev/null || true
    printf '#!/bin/sh\nexit 101\n' >"$work/usr/sbin/policy-rc.d"
    chmod +x "$work/usr/sbin/policy-rc.d"
    KE_WINE10_ROOT=$work as_root sh "$self" _install "$PKGS" >>"$root.log" 2>&1 ||
        { tail -n 20 "$root.log" >&2; die "installing inside failed (log: $root.log)"; }
    echo "$want" >"$work/.ke-ready"
    [ "$work" = "$root" ] || mv "$work" "$root"
    touch "$root/.ke-checked"
    echo "wine10-root: ready, wine $(inside dpkg-query -W -f='${Version}' wine)"
    # Roots of other stamps that nobody used for a week.
    [ -n "${KE_WINE10_ROOT:-}" ] || ke_prune "$ke_cache/wine10-root" "$root"
}

# Once a day, as root: the root's packages brought up to what trixie offers
# now (Wine's point and security releases among them). Only while nobody
# runs from it: then it waits for the next day's first run. The stamp is
# away while dpkg works, so a cut-short upgrade is never taken for a good
# root: the next create mends it. Offline, the root stays as it is.
refresh() {
    [ "$(id -u)" -eq 0 ] || return 0
    [ -n "$(find "$root/.ke-checked" -mmin -1440 2>/dev/null)" ] && return 0
    if ! ke_lock 9 -xn "$root.lock"; then
        echo "wine10-root: in use by another run; its packages are brought up to date another time"
        return 0
    fi
    ready || return 0
    echo "wine10-root: bringing its packages up to date"
    rm -f "$root/.ke-ready"
    rc=0
    as_root sh "$self" _upgrade >>"$root.log" 2>&1 || rc=$?
    case $rc in
    0) echo "$want" >"$root/.ke-ready"; touch "$root/.ke-checked" ;;
    3) echo "$want" >"$root/.ke-ready"
       echo "wine10-root: cannot reach the archive (log: $root.log); it stays as it is" >&2 ;;
    *) echo "wine10-root: bringing its packages up to date failed (log: $root.log); the next run mends it" >&2
       return 1 ;;
    esac
    ke_unlock 9
}

cmd=${1:-}
[ $# -gt 0 ] && shift
case $cmd in
create)
    create
    refresh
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
_upgrade)
    # Exits 3 when the archive cannot be reached: nothing was changed.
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
    ke_lock 9 -s "$root.lock"
    ready || die "the Wine 10 root at $root changed meanwhile; run this again"
    as_root sh "$self" _run "$@"
    ;;
_run)
    trap umount_all EXIT
    trap 'exit 130' INT TERM HUP
    mount_all "$here"
    [ $# -gt 0 ] || set -- /bin/bash
    inside "$@"
    ;;
hold)
    # The caller holds the root's lock shared for as long as this runs.
    require_made
    as_root sh "$self" _hold "$@"
    ;;
_hold)
    dir=$1 owner=$2
    trap umount_all EXIT
    trap 'exit 0' INT TERM HUP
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
    sed -n '2,25p' "$self" | sed 's/^# \{0,1\}//' >&2
    exit 2
    ;;
esac
