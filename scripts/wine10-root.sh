#!/bin/sh
# The Debian 13 root with Wine 10 that the wine10.* tests run in, made and
# entered by whoever runs the tests, root or not:
#   wine10-root.sh path                      make it where missing; print it
#   wine10-root.sh usable                    fail, saying why, where this user cannot
#   wine10-root.sh run [--env DIR] [CMD...]  CMD inside (a shell by default),
#                                            with test environment DIR's /tmp
# mmdebstrap makes it in unshare mode as a tarball that this user unpacks in
# its cache, so every file is its own; bwrap enters it. Its stamp holds the
# packages, the function that makes it and what the mirror serves, asked once
# a day (offline, the last answer stands): a newer Debian 13 is a new root,
# and the old one goes once unused for a week. KE_WINE10_ROOT names a root.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/scripts/cache.sh"
self="$here/scripts/wine10-root.sh"
suite=trixie
# Marlett for the caption buttons, Liberation for Arial, and the X libraries
# of both halves: without libxrandr2:i386 a phantom monitor sits above.
PKGS=$(echo wine wine32:i386 wine64 fonts-wine fonts-liberation imagemagick \
    libxrandr2 libxi6 libxcursor1 libxinerama1 libxcomposite1 libxxf86vm1 \
    libxrandr2:i386 libxi6:i386 libxcursor1:i386 libxinerama1:i386 libxcomposite1:i386 libxxf86vm1:i386)
die() { echo "wine10-root: $*" >&2; exit 1; }
url=$(sh "$here/scripts/apt-sources.sh" |
    awk '$2 ~ /^(bullseye|bookworm|trixie|forky|sid|oldstable|stable|testing|unstable)$/ { print $1; exit }')

# What the mirror serves: a hash of the package lists' sums in its InRelease.
served=$ke_cache/wine10-root.served
look_up() {
    [ -n "$url" ] && [ -z "$(find "$served" -mmin -1440 2>/dev/null)" ] || return 0
    t=$(mktemp) || return 0
    if /usr/lib/apt/apt-helper -o Acquire::http::Timeout=20 -o APT::Sandbox::User="$(id -un)" \
        download-file "$url/dists/$suite/InRelease" "$t" >/dev/null 2>&1 &&
        sums=$(sed -n '/^SHA256:/,/^[^ ]/p' "$t" | grep -E ' main/binary-(amd64|i386)/Packages$'); then
        printf '%s\n' "$sums" | ke_hash | ke_write "$served" || echo "wine10-root: cannot write $served" >&2
    elif [ -s "$served" ]; then
        echo "wine10-root: cannot reach $url; the root it served last stands" >&2
    fi
    rm -f "$t"
}
# Sets $root, the root this checkout wants, and $want, its stamp; else $why.
name_root() {
    root=${KE_WINE10_ROOT:-} want="" why=""
    [ -z "$root" ] || return 0
    look_up
    [ -s "$served" ] || { why="no Debian mirror was reached (apt sources: ${url:-none}), and none was before"; return 1; }
    want="$suite: $PKGS; served $(cat "$served"); made by $(sed -n '/^make_root() {/,/^}/p' "$self" | ke_hash)"
    root=$(ke_entry "$ke_cache/wine10-root" "$want")
}
ready() { [ -f "$root/.ke-ready" ] && { [ -z "$want" ] || [ "$(cat "$root/.ke-ready")" = "$want" ]; }; }
# Why not, where this user can neither make (or has) the root nor enter it.
unusable() {
    command -v bwrap >/dev/null || { echo "bwrap is missing (scripts/setup.sh test installs bubblewrap)"; return; }
    bwrap --ro-bind / / true 2>/dev/null || { echo "bwrap cannot make a namespace here for $(id -un)"; return; }
    ! ready || return 0
    command -v mmdebstrap >/dev/null || { echo "mmdebstrap is missing (scripts/setup.sh test installs it)"; return; }
    [ "$(id -u)" -ne 0 ] || return 0
    command -v newuidmap >/dev/null || { echo "newuidmap is missing (scripts/setup.sh test installs uidmap)"; return; }
    for f in /etc/subuid /etc/subgid; do
        grep -qE "^($(id -un)|$(id -u)):" "$f" 2>/dev/null ||
            { echo "$(id -un) has no subordinate ids in $f (as root: usermod --add-subuids and --add-subgids)"; return; }
    done
}

# mmdebstrap runs in a session of its own, ended whole once this script or
# its owner (KE_SETUP_OWNER, else the caller) is gone (TERM first, so that it
# removes its temporary root), with no descriptor above 2: apt hands it one
# that dash can name only below 10.
make_root() {
    ke_lock 9 -x "$root.make" || exit 1
    ! ready || return 0
    [ ! -e "$root" ] && [ -n "$url" ] || die "$root is not this script's, or no mirror is in the apt sources"
    ke_sweep "$root"
    ke_private 4 "$root" || die "cannot make a folder beside $root"
    work=$ke_new
    trap 'ke_remove "$work"' EXIT
    trap 'exit 130' INT TERM HUP
    chmod 755 "$work" && rm -f "$root.made" || exit 1
    echo "wine10-root: making $root with mmdebstrap from $url (about a minute, 2 GB)" >&2
    setsid sh -c '{ mmdebstrap --mode=unshare --variant=apt --architectures=amd64,i386 --include="$1" \
            "$2" - "deb $3 $2 main" 2>"$4.log" && : >"$4.made"; } |
        tar -C "$5" --exclude=./dev -xf - 2>>"$4.log" || rm -f "$4.made"' \
        sh "$(echo "$PKGS" | tr ' ' ,)" "$suite" "$url" "$root" "$work" \
        </dev/null >&2 3>&- 4>&- 5>&- 6>&- 7>&- 8>&- 9>&- &
    maker=$! me=$$ owner=${KE_SETUP_OWNER:-$PPID}
    (while kill -0 "$me" && kill -0 "$owner" && kill -0 "$maker"; do sleep 1; done 2>/dev/null
        kill -TERM "-$maker" && for i in $(seq 50); do kill -0 "-$maker" && sleep 1; done && kill -KILL "-$maker"
    ) </dev/null >/dev/null 2>&1 4>&- 9>&- &
    watcher=$!
    wait "$maker" || true
    kill "$watcher" 2>/dev/null || true
    [ -f "$root.made" ] || { tail -n 20 "$root.log" >&2; die "mmdebstrap failed (log: $root.log)"; }
    rm -f "$root.made" && echo "$want" >"$work/.ke-ready" && ke_publish "$work" "$root" || die "$root could not be published"
    trap - EXIT
    echo "wine10-root: ready, $root" >&2
}

# On bwrap's own root: the root's top folders read-only (a tmpfs for one that
# holds the checkout or DIR, to make its mount point in), a home, a /tmp of
# its own or DIR's (where the next command finds the Wine servers again), the
# X sockets and the checkout.
run() {
    env=""
    if [ "${1:-}" = --env ]; then env=$2 && shift 2 && mkdir -p "$env/tmp" "$env/shm" || exit 1; fi
    [ $# -gt 0 ] || set -- /bin/bash
    o=""
    for e in "$root"/*; do
        n=${e##*/}
        case $n in dev | proc | sys | tmp | home) continue ;; esac
        case $here/:$env/ in /$n/*:* | *:/$n/*) o="$o --tmpfs /$n"; continue ;; esac
        if [ -L "$e" ]; then o="$o --symlink $(ke_quote "$(readlink "$e")") /$n"; else o="$o --ro-bind $(ke_quote "$e") /$n"; fi
    done
    o="$o --dev /dev --proc /proc --ro-bind /sys /sys --tmpfs /home --setenv HOME /home --unsetenv TMPDIR"
    if [ -n "$env" ]; then
        o="$o --bind $(ke_quote "$env/tmp") /tmp --bind $(ke_quote "$env/shm") /dev/shm"
        o="$o --bind $(ke_quote "$here") $(ke_quote "$here") --bind $(ke_quote "$env") $(ke_quote "$env")"
    else
        o="$o --tmpfs /tmp --bind $(ke_quote "$here") $(ke_quote "$here")"
    fi
    [ ! -d /tmp/.X11-unix ] || o="$o --bind /tmp/.X11-unix /tmp/.X11-unix"
    eval "exec bwrap $o \"\$@\""
}

cmd=${1:-}; [ $# -eq 0 ] || shift
case $cmd in
path | usable)
    ! name_root || why=$(unusable)
    if [ -n "$why" ]; then [ "$cmd" = path ] || { echo "$why"; exit 1; }; die "$why"; fi
    [ "$cmd" = path ] || exit 0
    ready || make_root
    [ -n "${KE_WINE10_ROOT:-}" ] || ke_prune "$ke_cache/wine10-root" "$root"
    echo "$root"
    ;;
run)
    name_root || die "$why"
    ready || die "no Wine 10 root at $root (scripts/wine10-root.sh path makes it)"
    run "$@"
    ;;
*) sed -n '2,12p' "$self" | sed 's/^# \{0,1\}//' >&2; exit 2 ;;
esac
