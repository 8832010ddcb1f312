#!/bin/sh
# A Debian 13 root with Wine 10, for running the Wine tests under a second Wine.
#
#   wine10-root.sh create          make it (once; later calls check it, and once
#                                  a day bring its packages up to date), as root
#   wine10-root.sh path            print where it lives
#   wine10-root.sh mirror          print the Debian mirror of this machine's apt sources
#   wine10-root.sh usable          say whether this user can use it, or why not
#   wine10-root.sh run [CMD...]    run CMD inside (default: a shell), with its mounts
#   wine10-root.sh hold DIR OWNER  keep the mounts for a test environment in DIR
#                                  until it is stopped or process OWNER ends
#   wine10-root.sh exec DIR CMD... run CMD inside the mounts held for DIR
#
# The root lives in the user's shared cache (scripts/cache.sh), or where
# KE_WINE10_ROOT says. The mounts (/proc, /sys, /dev, /dev/pts, /dev/shm and
# this checkout at its own path) live in a private mount namespace: the host
# never sees them, a trap undoes them, and the kernel drops whatever is left
# when the last process inside ends, also after a crash or a kill. An
# ordinary user enters a user namespace of its own first, where it may mount.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/scripts/cache.sh"
root=${KE_WINE10_ROOT:-$ke_cache/wine10-root}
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
# that make the root. A root made otherwise is made again.
want="$suite: $PKGS; made by $(sed -n '/^create() {/,/^}/p; /^_install)/,/^    ;;/p' "$self" | ke_hash)"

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

# Whether something is mounted at or under $root (/proc/mounts escapes a space as \040).
mounted_under() {
    awk -v r="$root" '{ m = $2; gsub(/\\040/, " ", m)
                        if (m == r || index(m, r "/") == 1) found = 1 }
                      END { exit !found }' /proc/mounts
}

# The mounts, one per line in $mounted, undone in reverse order. /proc and
# /sys are bound, not mounted anew: a user namespace may not mount them.
mounted=""
mount_all() {
    [ -z "${KE_WINE10_VIEW:-}" ] || make_view
    for d in /proc /sys /dev /dev/pts /dev/shm "$@"; do
        mount_point "$d"
        mount --rbind "$d" "$root$d"
        mounted="$d
$mounted"
    done
}

umount_all() {
    printf '%s' "$mounted" | while IFS= read -r m; do
        [ -n "$m" ] || continue
        umount -R "$root$m" 2>/dev/null || umount -R -l "$root$m" 2>/dev/null || true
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
made=$root
view=""
make_view() {
    view=$(mktemp -d /tmp/ke-wine10-view.XXXXXX)
    root=$view
    writable /
    # A /tmp of its own, as the root's belongs to root: Wine keeps its
    # servers' sockets there.
    mount -t tmpfs -o mode=1777 tmpfs "$root/tmp"
}
writable() {
    mount -t tmpfs -o mode=755 tmpfs "$root$1"
    for e in "$made$1"/* "$made$1"/.[!.]*; do
        [ -e "$e" ] || [ -L "$e" ] || continue
        t=$root$1/${e##*/}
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
    mkdir -p "$root$1" 2>/dev/null && return 0
    [ -n "$view" ] || die "cannot make $root$1"
    a=$1
    while [ ! -d "$root$a" ]; do a=$(dirname "$a"); done
    writable "$a"
    mkdir -p "$root$1"
}

inside() {
    chroot "$root" /usr/bin/env PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin "$@"
}

require_made() {
    [ -f "$root/.ke-ready" ] || die "no Wine 10 root at $root (as root: sh scripts/setup.sh test)"
}

# Empty when this user can run Wine 10 here, else the reason.
unusable() {
    if [ ! -f "$root/.ke-ready" ]; then
        echo "no Wine 10 root at $root"
    elif [ "$(cat "$root/.ke-ready")" != "$want" ]; then
        echo "the Wine 10 root at $root was made by another version of scripts/wine10-root.sh"
    elif ! as_root true 2>/dev/null; then
        echo "this kernel does not let $(id -un) enter a mount namespace of its own (unshare)"
    fi
}

create() {
    [ -f "$root/.ke-ready" ] && [ "$(cat "$root/.ke-ready")" = "$want" ] && return 0
    [ "$(id -u)" -eq 0 ] || die "making the Wine 10 root needs root: as root, run 'sh scripts/setup.sh test' once; or KE_WINE10=OFF tests under Wine 8 alone"
    command -v debootstrap >/dev/null || die "debootstrap is missing (scripts/setup.sh test installs it)"
    # One checkout at a time makes it; the others wait, then find it made.
    ke_lock 9 -x "$root.lock"
    [ -f "$root/.ke-ready" ] && [ "$(cat "$root/.ke-ready")" = "$want" ] && return 0
    if [ ! -f "$root/.ke-bootstrapped" ] || [ -f "$root/.ke-ready" ]; then
        url=$(mirror)
        [ -n "$url" ] || die "no Debian mirror found in /etc/apt/sources.list*"
        # A root left half-made by an interrupted run, or made otherwise,
        # starts over. Nothing of it can be mounted on the host, but check
        # before deleting.
        mounted_under && die "something is mounted under $root"
        rm -rf "$root"
        mkdir -p "$(dirname "$root")"
        echo "wine10-root: debootstrap $suite from the machine's mirror into $root"
        debootstrap --variant=minbase "$suite" "$root" "$url" >"$root.log" 2>&1 ||
            { tail -n 20 "$root.log" >&2; die "debootstrap failed (log: $root.log)"; }
        touch "$root/.ke-bootstrapped"
    fi
    echo "wine10-root: installing Wine 10 inside"
    cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
    printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
    chmod +x "$root/usr/sbin/policy-rc.d"
    as_root sh "$self" _install "$PKGS" >>"$root.log" 2>&1 ||
        { tail -n 20 "$root.log" >&2; die "installing inside failed (log: $root.log)"; }
    echo "$want" >"$root/.ke-ready"
    echo "wine10-root: ready, wine $(inside dpkg-query -W -f='${Version}' wine)"
}

# Once a day, as root: the root's packages brought up to what trixie offers
# now (Wine's point and security releases among them); offline, it stays as
# it is. A newer Wine in it makes the booted Wine 10 prefix again as well.
refresh() {
    [ "$(id -u)" -eq 0 ] || return 0
    last=$root/.ke-checked
    [ -f "$last" ] || last=$root/.ke-ready
    [ -n "$(find "$last" -mmin -1440 2>/dev/null)" ] && return 0
    ke_lock 9 -x "$root.lock"
    echo "wine10-root: bringing its packages up to date"
    if as_root sh "$self" _upgrade >>"$root.log" 2>&1; then
        touch "$root/.ke-checked"
    else
        echo "wine10-root: could not bring its packages up to date (log: $root.log); it stays as it is" >&2
    fi
}

cmd=${1:-}
[ $# -gt 0 ] && shift
case $cmd in
create)
    create
    refresh
    ;;
path) echo "$root" ;;
mirror) mirror ;;
usable)
    why=$(unusable)
    [ -z "$why" ] || { echo "$why"; exit 1; }
    ;;
_install)
    trap umount_all EXIT
    trap 'exit 130' INT TERM HUP
    mount_all
    inside sh -c "dpkg --print-foreign-architectures | grep -qx i386 || dpkg --add-architecture i386
        export DEBIAN_FRONTEND=noninteractive
        apt-get update -q && apt-get install -y -q --no-install-recommends $1 && apt-get clean"
    ;;
_upgrade)
    trap umount_all EXIT
    trap 'exit 130' INT TERM HUP
    mount_all
    inside sh -c "export DEBIAN_FRONTEND=noninteractive
        apt-get update -q && apt-get upgrade -y -q --no-install-recommends && apt-get clean"
    ;;
run)
    require_made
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
    require_made
    as_root sh "$self" _hold "$@"
    ;;
_hold)
    dir=$1 owner=$2
    trap umount_all EXIT
    trap 'exit 0' INT TERM HUP
    case $dir in "$here"/*) mount_all "$here" ;; *) mount_all "$here" "$dir" ;; esac
    echo "$root" >"$dir/ns.root"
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
    sed -n '2,19p' "$self" | sed 's/^# \{0,1\}//' >&2
    exit 2
    ;;
esac
