# Sourced by the scripts, with $here the checkout: the cache that every checkout of one user shares,
# for what is slow to make and the same for all of them (the Wine 10 root,
# the JPEG decoder, booted Wine prefixes). KE_CACHE_DIR names another folder;
# without a home to write to, each checkout keeps its own under build/.
#
# Checkouts on different commits may want different entries of one kind at
# once, so each entry lives in a folder of its own stamp (ke_entry) and two
# versions stand side by side; nothing is remade in turn. A maker builds an
# entry beside its final place, in the cache's own file system, writes its
# .ke-ready last and renames it in. A user holds a shared lock on the entry
# for as long as it uses it; an entry is changed or removed only under an
# exclusive lock, which no user then holds.

ke_cache_default() {
    if [ -n "${KE_CACHE_DIR:-}" ]; then
        echo "$KE_CACHE_DIR"
    elif [ -n "${XDG_CACHE_HOME:-}" ]; then
        echo "$XDG_CACHE_HOME/kezikonyv"
    elif [ -n "${HOME:-}" ] && [ -d "$HOME" ] && [ -w "$HOME" ]; then
        echo "$HOME/.cache/kezikonyv"
    else
        echo "$here/build/cache"
    fi
}
ke_cache=$(ke_cache_default)

# The first 16 hex digits of the SHA-256 of a file, or of standard input: a
# stamp's "the script that made it".
ke_hash() { sha256sum "$@" | cut -c1-16; }

# ke_entry BASE STAMP: the folder of the entry made as STAMP says, among the
# entries BASE-*, for example "$ke_cache/prefix-wine8".
ke_entry() { echo "$1-$(printf '%s\n' "$2" | ke_hash)"; }

# ke_lock FD MODE FILE: takes the lock FILE on file descriptor FD until the
# script ends or ke_unlock FD. MODE is -x to make or change an entry, -s to
# use one; -xn or -sn gives up at once (status 1) where it would wait. Each
# lock a script holds at once needs its own descriptor.
ke_lock() {
    case $1 in [3-9]) ;; *) echo "ke_lock: descriptor $1 is not one of 3 to 9" >&2; return 2 ;; esac
    mkdir -p "$(dirname "$3")"
    eval "exec $1>>\"\$3\""
    flock "$2" "$1"
}
ke_unlock() {
    case $1 in [3-9]) eval "exec $1>&-" ;; *) return 2 ;; esac
}

# ke_prune BASE KEEP: removes the entries BASE-* other than the folder KEEP
# that nobody uses, made, used or checked for a week (their .ke-ready,
# .ke-used, .ke-checked), and BASE itself, where earlier scripts kept their one entry.
# A half-made entry (NAME.new*) goes with its maker's lock free. Quiet; an
# entry in use, or one being made, stays.
ke_prune() {
    for e in "$1" "$1"-*; do
        [ -d "$e" ] && [ "$e" != "$2" ] || continue
        entry=${e%%.new*}
        [ -n "$(find "$e/.ke-ready" "$e/.ke-used" "$e/.ke-checked" -mmin -10080 2>/dev/null)" ] && continue
        (ke_lock 8 -xn "$entry.lock" 2>/dev/null && rm -rf "$e") || true
    done
}
