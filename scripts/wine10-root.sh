#!/bin/sh
# The Debian 13 root with Wine 10 that the wine10.* tests run in, made by
# whoever runs the tests, root or not:
#   wine10-root.sh path      make it where missing; print it
#   wine10-root.sh usable    fail, saying why, where this user cannot
# mmdebstrap makes it in unshare mode as a tarball that this user unpacks in
# its cache, so every file is its own; tests/wine/wine-env.sh enters it. Its
# stamp holds the packages, the function that makes it and what the mirror
# serves, asked once a day (offline, the last answer stands): a newer Debian
# 13 is a new root, the last one standing in until it is made (a failed make
# waits a day), and going once unused for a week. KE_WINE10_ROOT names a root.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/scripts/cache.sh"
suite=trixie
# Marlett for the caption buttons, Liberation for Arial, and the X libraries
# of both halves: without libxrandr2:i386 a phantom monitor sits above.
xlibs="libxrandr2 libxi6 libxcursor1 libxinerama1 libxcomposite1 libxxf86vm1"
PKGS="wine wine32:i386 wine64 fonts-wine fonts-liberation imagemagick $xlibs$(printf ' %s:i386' $xlibs)"
say() { printf 'wine10-root: %s\n' "$*" >&2; }; die() { say "$@"; exit 1; }
url=$(ke_mirrors | awk '$2 ~ /^(bullseye|bookworm|trixie|forky|sid|oldstable|stable|testing|unstable)$/ { print $1; exit }')

# What the mirror serves: a hash of the package lists' sums in its InRelease.
served=$ke_cache/wine10-root.served new=$ke_cache/wine10-root.candidate # until its root is made
look_up() {
    [ -n "$url" ] && [ -z "$(find "$served" "$new" -mmin -1440 2>/dev/null)" ] || return 0
    t=$new.$$
    mkdir -p "$ke_cache" || return 0
    if /usr/lib/apt/apt-helper -o Acquire::http::Timeout=20 -o APT::Sandbox::User="$(id -un)" \
        download-file "$url/dists/$suite/InRelease" "$t" >/dev/null 2>&1 &&
        sums=$(sed -n '/^SHA256:/,/^[^ ]/p' "$t" | grep -E ' main/binary-(amd64|i386)/Packages$'); then
        printf '%s\n' "$sums" | ke_hash | ke_write "$new" || say "cannot write $new"
    elif [ -s "$new" ] || [ -s "$served" ]; then
        say "cannot reach $url; the root it served last stands"
    fi
    rm -f "$t"
}
# Sets $root, the root this checkout wants, and $want, its stamp; else $why.
name_root() {
    root=${KE_WINE10_ROOT:-} want="" why=""
    [ -z "$root" ] || return 0
    look_up
    [ -s "$new" ] || [ -s "$served" ] || { why="no Debian mirror was ever reached (apt sources: ${url:-none})"; return 1; }
    want="$suite: $PKGS; served $(sed q "$new" "$served" 2>/dev/null); made by $(sed -n '/^make_root() {/,/^}/p' "$0" | ke_hash)"
    root=$(ke_entry "$ke_cache/wine10-root" "$want")
}
ready() { [ -f "$root/.ke-ready" ] && { [ -z "$want" ] || [ "$(cat "$root/.ke-ready")" = "$want" ]; }; }
# Why not, where this user can neither make (or has) the root nor enter it.
unusable() {
    command -v bwrap >/dev/null || { echo "bwrap is missing (scripts/setup.sh test installs bubblewrap)"; return; }
    bwrap --ro-bind / / true 2>/dev/null || { printf '%s\n' "bwrap cannot make a namespace here for $(id -un)"; return; }
    ! ready || return 0
    command -v mmdebstrap >/dev/null || { echo "mmdebstrap is missing (scripts/setup.sh test installs it)"; return; }
    [ "$(id -u)" -ne 0 ] || return 0
    command -v newuidmap >/dev/null || { echo "newuidmap is missing (scripts/setup.sh test installs uidmap)"; return; }
    for f in /etc/subuid /etc/subgid; do
        grep -qE "^($(id -un)|$(id -u)):" "$f" 2>/dev/null ||
            { printf '%s\n' "$(id -un) has no subordinate ids in $f (as root: usermod --add-subuids and --add-subgids)"; return; }
    done
}

# mmdebstrap runs in a session of its own, with no descriptor above 2 (apt
# hands it one that dash can name only below 10), ended whole before its
# folder goes and once this script or its owner (KE_SETUP_OWNER, else the
# caller) is gone: TERM once, while its shell lives (mmdebstrap then removes
# its temporary root, in processes a second TERM would end), KILL after 50 s.
end_maker() {
    kill -0 "$maker" && kill -TERM "-$maker" && wait "$maker" || :
    for i in $(seq 50); do kill -0 "-$maker" && sleep 1; done && kill -KILL "-$maker" || :
} 2>/dev/null
make_root() {
    ke_lock 9 -x "$root.make" || return 1
    ! ready || return 0
    [ -z "$old" ] || [ -z "$(find "$root.failed" -mmin -1440 2>/dev/null)" ] || return 1
    [ ! -e "$root" ] && [ -n "$url" ] || die "$root is not this script's, or no mirror is in the apt sources"
    ke_sweep "$root"
    ke_private 4 "$root" || die "cannot make a folder beside $root"
    work=$ke_new maker=""
    trap 'end_maker; ke_remove "$work"' EXIT
    trap 'exit 130' INT TERM HUP
    chmod 755 "$work" && rm -f "$root.made" "$root.failed" || exit 1
    say "making $root with mmdebstrap from $url (about 40 s, 1.9 GB)"
    setsid sh -c '{ mmdebstrap --mode=unshare --variant=apt --architectures=amd64,i386 --include="$1" \
            "$2" - "deb $3 $2 main" 2>"$4.log" && : >"$4.made"; } |
        tar -C "$5" --exclude=./dev -xf - 2>>"$4.log" || rm -f "$4.made"
        [ -f "$4.made" ] || : >"$4.failed"' \
        sh "$(printf '%s\n' "$PKGS" | tr ' ' ,)" "$suite" "$url" "$root" "$work" \
        </dev/null >&2 3>&- 4>&- 5>&- 6>&- 7>&- 8>&- 9>&- &
    maker=$! owner=${KE_SETUP_OWNER:-$PPID}
    (while kill -0 $$ && kill -0 "$owner" && kill -0 "$maker"; do sleep 1; done; end_maker
    ) </dev/null >/dev/null 2>&1 4>&- 9>&- &
    wait "$maker" || true
    kill "$!" 2>/dev/null || true
    [ -f "$root.made" ] || { tail -n 20 "$root.log" >&2; say "mmdebstrap failed (log: $root.log)"; return 1; }
    rm -f "$root.made" && printf '%s\n' "$want" >"$work/.ke-ready" && ke_publish "$work" "$root" || die "$root could not be published"
    trap - EXIT
    [ -z "$want" ] || mv -f "$new" "$served" 2>/dev/null || true
    say "ready, $root"
}

cmd=${1:-}; [ $# -eq 0 ] || shift
case $cmd in
path | usable)
    ! name_root || why=$(unusable)
    if [ -n "$why" ]; then [ "$cmd" = path ] || { printf '%s\n' "$why"; exit 1; }; die "$why"; fi
    [ "$cmd" = path ] || exit 0
    old=$(ls -dt -- "$ke_cache"/wine10-root-*/.ke-ready 2>/dev/null | sed -n '1s|/\.ke-ready$||p')
    ready || make_root || { [ -n "$old" ] && [ -n "$want" ] || exit 1
        say "$root is not made (log: $root.log); $old, made before, stands in meanwhile" && root=$old; }
    [ -n "${KE_WINE10_ROOT:-}" ] || ke_prune "$ke_cache/wine10-root" "$root"
    printf '%s\n' "$root"
    ;;
*) sed -n '2,12p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2 ;;
esac
