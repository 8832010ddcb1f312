#!/bin/sh
# A Debian 13 root with Wine 10, for running the Wine tests under a second Wine.
#
#   wine10-root.sh create          make it (once; later calls only check), as root
#   wine10-root.sh path            print where it lives
#   wine10-root.sh mirror          print the Debian mirror of this machine's apt sources
#   wine10-root.sh run [CMD...]    run CMD inside (default: a shell), with its mounts
#   wine10-root.sh hold DIR OWNER  keep the mounts for a test environment in DIR
#                                  until it is stopped or process OWNER ends
#   wine10-root.sh exec DIR CMD... run CMD inside the mounts held for DIR
#
# The mounts (/proc, /sys, /dev, /dev/pts, /dev/shm and this checkout at its own
# path) live in a private mount namespace: the host never sees them, a trap
# undoes them, and the kernel drops whatever is left when the last process
# inside ends, also after a crash or a kill.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
root=${KE_WINE10_ROOT:-$here/build/wine10-root}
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

die() { echo "wine10-root: $*" >&2; exit 1; }

# The Debian mirror this machine's own apt sources use.
mirror() {
    {
        for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
            [ -f "$f" ] || continue
            awk '$1 == "deb" { i = 2; if ($i ~ /^\[/) { while ($i !~ /\]$/) i++; i++ }
                              print $i, $(i + 1) }' "$f"
        done
        for f in /etc/apt/sources.list.d/*.sources; do
            [ -f "$f" ] || continue
            awk 'BEGIN { RS = ""; FS = "\n" }
                 { types = uris = suites = ""; on = 1
                   for (i = 1; i <= NF; i++) {
                       if ($i ~ /^#/) continue
                       split($i, kv, ":"); k = tolower(kv[1]); v = substr($i, length(kv[1]) + 2)
                       if (k == "types") types = v; else if (k == "uris") uris = v
                       else if (k == "suites") suites = v; else if (k == "enabled" && v ~ /no/) on = 0
                   }
                   if (!on || types !~ /(^| )deb( |$)/) next
                   nu = split(uris, u, " "); ns = split(suites, s, " ")
                   for (a = 1; a <= nu; a++) for (b = 1; b <= ns; b++) print u[a], s[b] }' "$f"
        done
    } | awk '$2 ~ /^(buster|bullseye|bookworm|trixie|forky|sid|oldstable|stable|testing|unstable)$/ {
                 sub(/\/$/, "", $1); print $1; exit }'
}

mount_all() {
    mounted=""
    mount -t proc proc "$root/proc"; mounted=proc
    mount -t sysfs sys "$root/sys"; mounted="$mounted sys"
    for d in /dev /dev/pts /dev/shm "$@"; do
        mkdir -p "$root$d"
        mount --bind "$d" "$root$d"
        mounted="$mounted $d"
    done
}

umount_all() {
    list=""
    for m in ${mounted:-}; do list="$m $list"; done
    for m in $list; do
        t=$root/${m#/}
        umount "$t" 2>/dev/null || umount -l "$t" 2>/dev/null || true
    done
    mounted=""
}

inside() {
    chroot "$root" /usr/bin/env PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin "$@"
}

need_root() {
    [ -f "$root/.ke-ready" ] || die "no Wine 10 root at $root (as root: sh scripts/setup.sh test)"
}

create() {
    want="$suite: $PKGS"
    [ -f "$root/.ke-ready" ] && [ "$(cat "$root/.ke-ready")" = "$want" ] && return 0
    [ "$(id -u)" -eq 0 ] || die "making the Wine 10 root needs root: as root, run 'sh scripts/setup.sh test' once; or KE_WINE10=OFF tests under Wine 8 alone"
    command -v debootstrap >/dev/null || die "debootstrap is missing (scripts/setup.sh test installs it)"
    if [ ! -f "$root/.ke-bootstrapped" ]; then
        url=$(mirror)
        [ -n "$url" ] || die "no Debian mirror found in /etc/apt/sources.list*"
        # A root left half-made by an interrupted run starts over. Nothing of
        # it can be mounted on the host, but check before deleting.
        grep -q " $root/" /proc/mounts && die "something is mounted under $root"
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
    unshare --mount --propagation private sh "$self" _install "$PKGS" >>"$root.log" 2>&1 ||
        { tail -n 20 "$root.log" >&2; die "installing inside failed (log: $root.log)"; }
    echo "$want" >"$root/.ke-ready"
    echo "wine10-root: ready, wine $(inside dpkg-query -W -f='${Version}' wine)"
}

cmd=${1:-}
[ $# -gt 0 ] && shift
case $cmd in
create) create ;;
path) echo "$root" ;;
mirror) mirror ;;
_install)
    trap umount_all EXIT
    trap 'exit 1' INT TERM HUP
    mount_all
    inside sh -c "dpkg --print-foreign-architectures | grep -qx i386 || dpkg --add-architecture i386
        export DEBIAN_FRONTEND=noninteractive
        apt-get update -q && apt-get install -y -q --no-install-recommends $1 && apt-get clean"
    ;;
run)
    need_root
    exec unshare --mount --propagation private sh "$self" _run "$@"
    ;;
_run)
    trap umount_all EXIT
    trap 'exit 130' INT TERM HUP
    mount_all "$here"
    [ $# -gt 0 ] || set -- /bin/bash
    inside "$@"
    ;;
hold)
    need_root
    exec unshare --mount --propagation private sh "$self" _hold "$@"
    ;;
_hold)
    dir=$1 owner=$2
    trap umount_all EXIT
    trap 'exit 0' INT TERM HUP
    case $dir in "$here"/*) mount_all "$here" ;; *) mount_all "$here" "$dir" ;; esac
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
    need_root
    dir=$1
    shift
    [ -f "$dir/ns.pid" ] || die "no Wine 10 environment held for $dir"
    exec nsenter --target "$(cat "$dir/ns.pid")" --mount -- \
        chroot "$root" /usr/bin/env PATH=/usr/local/bin:/usr/bin:/bin "$@"
    ;;
*)
    sed -n '2,15p' "$self" | sed 's/^# \{0,1\}//' >&2
    exit 2
    ;;
esac
