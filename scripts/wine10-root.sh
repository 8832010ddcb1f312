#!/bin/sh
# The Debian 13 root with Wine 10 that the wine10.* tests run in, made and
# entered by whoever runs the tests, root or not:
#   wine10-root.sh path              make it where it is missing, print it
#   wine10-root.sh usable            fail, saying why, where this user cannot
#   wine10-root.sh run [--env DIR] [CMD...]
#                                    run CMD inside (default: a shell); with
#                                    --env, in test environment DIR's /tmp
#   wine10-root.sh mirror            the Debian mirror of this machine's apt sources
#
# mmdebstrap makes it in unshare mode, as a tarball that this user unpacks
# into a private folder of the cache (scripts/cache.sh), so that every file is
# the user's own; bwrap enters it read-only, with a /tmp and a home of the
# run's own, the X sockets and the checkout bound in. Its stamp holds the
# package list, the part of this script that makes it, and what the mirror
# serves for trixie, looked up at most once a day (offline, the last one
# stands): a newer Debian 13 gives a new root beside the old one, which the
# prune removes once nobody used it for a week. KE_WINE10_ROOT names a root
# to use as it is.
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

die() { echo "wine10-root: $*" >&2; exit 1; }

# The Debian mirror this machine's own apt sources use.
mirror() {
    sh "$here/scripts/apt-sources.sh" |
        awk '$2 ~ /^(buster|bullseye|bookworm|trixie|forky|sid|oldstable|stable|testing|unstable)$/ { print $1; exit }'
}

# What the mirror serves for the suite: a hash of its package lists' sums
# in the suite's InRelease, asked once a day and kept in $served.
served=$ke_cache/wine10-root.served
look_up() {
    [ -z "$(find "$served" -mmin -1440 2>/dev/null)" ] || return 0
    url=$(mirror)
    [ -n "$url" ] || { echo "wine10-root: no Debian mirror found in /etc/apt/sources.list*" >&2; return 0; }
    t=$(mktemp) || return 0
    if /usr/lib/apt/apt-helper -o Acquire::http::Timeout=20 -o APT::Sandbox::User="$(id -un)" \
        download-file "$url/dists/$suite/InRelease" "$t" >/dev/null 2>&1 &&
        sums=$(sed -n '/^SHA256:/,/^[^ ]/p' "$t" | grep -E ' main/binary-(amd64|i386)/Packages$'); then
        printf '%s\n' "$sums" | ke_hash | ke_write "$served" || echo "wine10-root: cannot write $served" >&2
    elif [ -s "$served" ]; then
        echo "wine10-root: cannot reach $url; the root for what it served last stands" >&2
    fi
    rm -f "$t"
}

# The root this checkout wants; sets $root and $want.
name_root() {
    if [ -n "${KE_WINE10_ROOT:-}" ]; then
        root=$KE_WINE10_ROOT want=""
        return 0
    fi
    look_up
    [ -s "$served" ] || return 1
    want="$suite: $PKGS; served $(cat "$served"); made by $(sed -n '/^make_root() {/,/^}/p' "$self" | ke_hash)"
    root=$(ke_entry "$ke_cache/wine10-root" "$want")
}
ready() { [ -f "$root/.ke-ready" ] && { [ -z "$want" ] || [ "$(cat "$root/.ke-ready")" = "$want" ]; }; }

# Empty where this user can make (or has) the root and enter it, else why not.
unusable() {
    command -v bwrap >/dev/null || { echo "bwrap is missing (scripts/setup.sh test installs bubblewrap)"; return; }
    bwrap --ro-bind / / true 2>/dev/null ||
        { echo "this kernel does not let $(id -un) make a user namespace (bwrap fails)"; return; }
    ! ready || return 0
    command -v mmdebstrap >/dev/null || { echo "mmdebstrap is missing (scripts/setup.sh test installs it)"; return; }
    if [ "$(id -u)" -ne 0 ]; then
        command -v newuidmap >/dev/null || { echo "newuidmap is missing (scripts/setup.sh test installs uidmap)"; return; }
        for f in /etc/subuid /etc/subgid; do
            grep -qE "^($(id -un)|$(id -u)):" "$f" 2>/dev/null ||
                { echo "$(id -un) has no subordinate ids in $f (usermod --add-subuids/--add-subgids, as root)"; return; }
        done
    fi
}

# Made in a private folder and published by one rename. mmdebstrap runs in
# a session of its own, ended as a whole when this script or its owner
# (KE_SETUP_OWNER, else the caller) ends first, with no descriptor above 2:
# apt hands it one that dash can name only below 10.
make_root() {
    ke_lock 9 -x "$root.make" || exit 1
    ! ready || return 0
    [ ! -e "$root" ] || die "$root is not a root made by this script; remove it"
    ke_sweep "$root"
    url=$(mirror)
    [ -n "$url" ] || die "no Debian mirror found in /etc/apt/sources.list*"
    ke_private 4 "$root" || die "cannot make a folder beside $root"
    work=$ke_new
    trap 'ke_remove "$work"' EXIT
    trap 'exit 130' INT TERM HUP
    chmod 755 "$work"
    echo "wine10-root: making $root with mmdebstrap from $url (about a minute, 2 GB)" >&2
    includes=$(echo "$PKGS" | tr ' ' ,)
    rm -f "$root.made"
    setsid sh -c '{ mmdebstrap --mode=unshare --variant=apt --architectures=amd64,i386 --include="$1" \
            "$2" - "deb $3 $2 main" 2>"$4.log" && : >"$4.made"; } |
        tar -C "$5" --exclude=./dev -xf - 2>>"$4.log" || rm -f "$4.made"' \
        sh "$includes" "$suite" "$url" "$root" "$work" </dev/null >&2 3>&- 4>&- 5>&- 6>&- 7>&- 8>&- 9>&- &
    maker=$! me=$$ owner=${KE_SETUP_OWNER:-$PPID}
    (while kill -0 "$me" && kill -0 "$owner" && kill -0 "$maker"; do sleep 1; done 2>/dev/null
        kill -KILL -- "-$maker" 2>/dev/null) </dev/null >/dev/null 2>&1 4>&- 9>&- &
    watcher=$!
    wait "$maker" || true
    kill "$watcher" 2>/dev/null || true
    [ -f "$root.made" ] || { tail -n 20 "$root.log" >&2; die "mmdebstrap failed (log: $root.log)"; }
    rm -f "$root.made"
    echo "$want" >"$work/.ke-ready"
    ke_publish "$work" "$root" || die "$root was made meanwhile by something else"
    trap - EXIT
    echo "wine10-root: ready, $root" >&2
}

# CMD inside, as this user: the root read-only, /dev, /proc, a /tmp of the
# run's own (a test environment's, with --env, so that its Wine servers are
# found again by the next command), a home, the X sockets and the checkout.
run() {
    env=""
    if [ "${1:-}" = --env ]; then env=$2; shift 2; fi
    [ $# -gt 0 ] || set -- /bin/bash
    # The root's top folders one by one on bwrap's own root, where mount
    # points can be made; one that holds the checkout or DIR is a tmpfs.
    o=""
    for e in "$root"/*; do
        n=${e##*/}
        case $n in dev | proc | sys | tmp | home) continue ;; esac
        if [ -L "$e" ]; then
            o="$o --symlink $(ke_quote "$(readlink "$e")") /$n"
        elif case $here/ in /$n/*) ;; *) case $env/ in /$n/*) ;; *) false ;; esac ;; esac then
            o="$o --tmpfs /$n"
        elif [ -d "$e" ]; then
            o="$o --ro-bind $(ke_quote "$e") /$n"
        fi
    done
    o="$o --dev /dev --proc /proc --ro-bind /sys /sys --tmpfs /home --setenv HOME /home --unsetenv TMPDIR"
    if [ -n "$env" ]; then
        mkdir -p "$env/tmp" "$env/shm" || exit 1
        o="$o --bind $(ke_quote "$env/tmp") /tmp --bind $(ke_quote "$env/shm") /dev/shm"
    else
        o="$o --tmpfs /tmp"
    fi
    # After /tmp, which may hold them.
    o="$o --bind $(ke_quote "$here") $(ke_quote "$here")"
    [ -z "$env" ] || o="$o --bind $(ke_quote "$env") $(ke_quote "$env")"
    [ ! -d /tmp/.X11-unix ] || o="$o --bind /tmp/.X11-unix /tmp/.X11-unix"
    eval "exec bwrap $o \"\$@\""
}

cmd=${1:-}
[ $# -gt 0 ] && shift
case $cmd in
path)
    name_root || die "cannot reach the Debian mirror, and no root was made here before"
    why=$(unusable)
    [ -z "$why" ] || die "$why"
    ready || make_root
    [ -n "${KE_WINE10_ROOT:-}" ] || ke_prune "$ke_cache/wine10-root" "$root"
    echo "$root"
    ;;
usable)
    name_root || { echo "cannot reach the Debian mirror, and no root was made here before"; exit 1; }
    why=$(unusable)
    [ -z "$why" ] || { echo "$why"; exit 1; }
    ;;
run)
    name_root || die "cannot reach the Debian mirror, and no root was made here before"
    ready || die "no Wine 10 root at $root (scripts/wine10-root.sh path makes it)"
    run "$@"
    ;;
mirror) mirror ;;
*)
    sed -n '2,19p' "$self" | sed 's/^# \{0,1\}//' >&2
    exit 2
    ;;
esac
