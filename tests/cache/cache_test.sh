#!/bin/sh
# The shared cache's rules (scripts/cache.sh), on small entries in a scratch
# folder:  cache_test.sh SOURCE_DIR WORK CASE
#   publish  makers racing for one entry: one wins, whole; the others use it
#   prune    what goes and what stays, never a wait, the caller's variables kept
#   sweep    a killed maker's folder goes, a live one's stays
#   write    a stamp rewritten while read: never read empty or in part
#   remove   nothing outside the cache and the build folder is removed
set -eu
src=$1 work=$2 case=$3
here=$src
rm -rf "${work:?}"
mkdir -p "$work"
KE_CACHE_DIR=$work/cache
export KE_CACHE_DIR
. "$src/scripts/cache.sh"
fail=0
no() { printf '%s\n' "FAIL: $*"; fail=1; }
# A background process that holds LOCK (shared) until FILE goes.
hold() { flock -s "$1" sh -c 'while [ -e "$0" ]; do sleep 0.05; done' "$2" & }

case $case in
publish)
    # Every maker has its private copy before any publishes, so that all six
    # race for the one entry every time.
    entry=$ke_cache/thing-1234
    for n in 1 2 3 4 5 6; do
        (
            ke_private 4 "$entry" || exit 1
            # Enough bytes that a half-published copy would show.
            for i in $(seq 200); do printf '%s\n' "maker $n line $i"; done >"$ke_new/content"
            echo "stamp" >"$ke_new/.ke-ready"
            until [ "$(ls -d "$ke_cache"/.thing-1234.new.* 2>/dev/null | wc -l)" -ge 6 ] || [ -e "$entry" ]; do sleep 0.01; done
            if ke_publish "$ke_new" "$entry"; then printf '%s\n' "$n" >"$work/won.$n"; fi
        ) &
    done
    wait
    won=$(ls "$work" | grep -c '^won\.' || true)
    [ "$won" = 1 ] || no "$won makers published the entry, not one"
    n=$(cat "$work"/won.* 2>/dev/null | head -n1)
    [ "$(grep -c "^maker $n line" "$entry/content" 2>/dev/null)" = 200 ] || no "the entry is not its winner's, whole"
    [ "$(grep -vc "^maker $n line" "$entry/content")" = 0 ] || no "the entry holds another maker's lines"
    [ ! -e "$entry/.ke-maker" ] || no "the published entry still says it is being made"
    left=$(ls -d "$ke_cache"/.thing-1234.new.* 2>/dev/null | wc -l)
    [ "$left" = 0 ] || no "$left losers' copies are left"
    ;;
prune)
    base=$ke_cache/kind
    old() { mkdir -p "$1" && echo s >"$1/.ke-ready" && touch -d '9 days ago' "$1/.ke-ready"; }
    old "$base-unused"
    old "$base-held"
    old "$base-making"
    old "$base-recent" && touch "$base-recent.used"
    old "$base-keep"
    mkdir -p "$base-new" && echo s >"$base-new/.ke-ready"
    # Another user's, in that user's own folder of the shared cache.
    other=$KE_CACHE_DIR/someone-else/kind-unused
    old "$other"
    : >"$work/holding"
    hold "$base-held.lock" "$work/holding"
    hold "$base-making.make" "$work/holding"
    sleep 0.3
    entry=mine e=mine2
    start=$(date +%s)
    ke_prune "$base" "$base-keep" >"$work/said" 2>&1
    # The holders hold to the end: a prune that waited for one would hang.
    [ $(($(date +%s) - start)) -lt 120 ] || no "the prune waited for a holder"
    [ ! -s "$work/said" ] || no "the prune said: $(cat "$work/said")"
    [ -d "$other" ] || no "another user's entry is gone"
    [ -z "$(ls -a "$ke_cache" | grep -a '\.new\.')" ] || no "the prune left a folder aside: $(ls -a "$ke_cache")"
    [ "$entry $e" = "mine mine2" ] || no "the prune changed the caller's variables: $entry $e"
    [ ! -e "$base-unused" ] || no "kind-unused stays"
    for kept in held making recent keep new; do [ -e "$base-$kept" ] || no "kind-$kept is gone"; done
    rm -f "$work/holding"
    wait
    ;;
sweep)
    base=$ke_cache/kind-1234
    (ke_private 4 "$base" && printf '%s\n' "$ke_new" >"$work/dead")
    dead=$(cat "$work/dead")
    : >"$work/holding"
    (ke_private 4 "$base" && printf '%s\n' "$ke_new" >"$work/live" && while [ -e "$work/holding" ]; do sleep 0.05; done) &
    until [ -s "$work/live" ]; do sleep 0.05; done
    live=$(cat "$work/live")
    fresh=$ke_cache/.kind-1234.new.fresh stale=$ke_cache/.kind-1234.new.stale
    mkdir "$fresh" "$stale"
    touch -d '10 minutes ago' "$stale"
    ke_sweep "$ke_cache/kind-*"
    [ ! -e "$dead" ] || no "a killed maker's folder stays"
    [ -d "$live" ] || no "a live maker's folder is gone"
    [ -d "$fresh" ] || no "a folder made a moment ago, not yet held, is gone"
    [ ! -e "$stale" ] || no "an old folder that no maker held stays"
    rm -f "$work/holding"
    wait
    ;;
write)
    stamp=$ke_cache/newest
    echo "1:2.1.5-1" | ke_write "$stamp"
    (for i in $(seq 300); do printf '%s\n' "1:2.1.5-$i" | ke_write "$stamp"; done; : >"$work/done") &
    bad=0 reads=0
    while [ ! -e "$work/done" ] || [ "$reads" -lt 100 ]; do
        case $(cat "$stamp") in 1:2.1.5-[0-9]*) ;; *) bad=$((bad + 1)) ;; esac
        reads=$((reads + 1))
    done
    wait
    [ "$bad" = 0 ] || no "$bad of $reads reads found the stamp empty or in part"
    [ -z "$(ls "$ke_cache" | grep '\.tmp\.')" ] || no "a temporary file is left"
    ;;
remove)
    # Only the cache and the build folder of a checkout of its own (this
    # case's, never the real one), links resolved.
    here=$work/checkout
    out=$work/outside
    mkdir -p "$out/keep" "$out/.thing-1234.new.abcdef" "$here/src" "$here/build/old" "$ke_cache/entry"
    echo keep >"$out/keep/file"
    ln -s "$out" "$ke_cache/link"
    for p in "$out" "$here/src" "$out/.thing-1234.new.abcdef" "$ke_cache/link/keep"; do
        ke_remove "$p" 2>"$work/said" && no "ke_remove removed $p"
        grep -q "$p is outside the cache and the build folder" "$work/said" ||
            no "ke_remove refused $p without a line naming it: $(cat "$work/said")"
        [ -e "$p" ] || no "$p is gone"
    done
    (ke_remove "") 2>/dev/null && no "ke_remove took an empty name"
    # A test environment's folder too: the real checkout's ke_info is refused.
    sh "$src/tests/wine/wine-env.sh" stop "$src/ke_info" 2>"$work/said" && no "wine-env.sh took $src/ke_info"
    grep -q "$src/ke_info is outside" "$work/said" || no "wine-env.sh refused ke_info without a line naming it"
    for p in "$ke_cache/entry" "$here/build/old"; do ke_remove "$p" && [ ! -e "$p" ] || no "$p stays"; done
    ;;
*) printf '%s\n' "unknown case $case" >&2; exit 2 ;;
esac
[ $fail -eq 0 ] && printf '%s\n' "cache.$case: passed"
exit $fail
