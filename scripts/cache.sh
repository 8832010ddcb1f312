# Sourced by the scripts, with $here the checkout: the cache that every
# checkout of one user shares, for what is slow to make and the same for all
# of them (the Wine 10 root, the JPEG decoder, booted Wine prefixes).
# KE_CACHE_DIR names another folder; without a home to write to, each
# checkout keeps its own under build/.
#
# An entry lives in a folder named by a hash of its stamp (ke_entry), so
# checkouts on different commits keep theirs side by side, and never changes
# once published: its maker builds it in a private folder beside its place
# (ke_private), writes .ke-ready last and renames it in (ke_publish). Makers
# of one entry take NAME.make first, so a second maker waits and then finds
# it made. Users hold NAME.lock shared while they use it; only the prune
# takes it exclusively, and never waits for it.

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

# The first 16 hex digits of the SHA-256 of a file, or of standard input.
ke_hash() { sha256sum "$@" | cut -c1-16; }

# ke_entry BASE STAMP: the folder of the entry made as STAMP says.
ke_entry() { echo "$1-$(printf '%s\n' "$2" | ke_hash)"; }

# ke_quote VALUE: VALUE as one shell word, whatever it holds.
ke_quote() { printf "'%s'" "$(printf '%s' "$1" | sed "s/'/'\\\\''/g")"; }

# ke_lock FD MODE FILE: takes the lock FILE on descriptor FD (3 to 9) until
# the script ends or ke_unlock FD. MODE is -x or -s; -xn or -sn gives up at
# once where it would wait. A lock file that cannot be made or opened fails
# with a line, never the shell: "command" keeps exec's failure from ending it.
ke_lock() {
    case $1 in [3-9]) ;; *) echo "ke_lock: descriptor $1 is not one of 3 to 9" >&2; return 2 ;; esac
    mkdir -p "$(dirname "$3")" 2>/dev/null || true
    if [ -e "$3" ] && [ ! -w "$3" ]; then
        command eval "exec $1<\"\$3\"" 2>/dev/null
    else
        command eval "exec $1>>\"\$3\"" 2>/dev/null
    fi || { echo "cannot make or open the lock $3" >&2; return 3; }
    flock "$2" "$1"
}
ke_unlock() {
    case $1 in [3-9]) eval "exec $1>&-" ;; *) return 2 ;; esac
}

# ke_use FD ENTRY: holds ENTRY against the prune on FD and marks it used;
# fails (1) when it is not, or no longer, a ready entry, and (3) when its
# lock cannot be made or opened.
ke_use() {
    ke_lock "$1" -s "$2.lock" || return 3
    if [ ! -f "$2/.ke-ready" ]; then
        ke_unlock "$1"
        return 1
    fi
    touch "$2.used" 2>/dev/null || true
}

# ke_write FILE: standard input into FILE, whole: readers see the old text or
# the new one, never a part.
ke_write() {
    mkdir -p "$(dirname "$1")" &&
        cat >"$1.tmp.$$" && mv -f "$1.tmp.$$" "$1" || { rm -f "$1.tmp.$$"; return 1; }
}

# ke_private FD PLACE: a new private folder beside PLACE, in $ke_new, held on
# FD for as long as its maker lives, so that ke_sweep knows a killed maker's
# by its free lock. Hidden, so that no prune takes it for an entry. Fails,
# with $ke_new empty, where the folder cannot be made.
ke_private() {
    ke_new=""
    case $1 in [3-9]) ;; *) echo "ke_private: descriptor $1 is not one of 3 to 9" >&2; return 2 ;; esac
    mkdir -p "$(dirname "$2")" || return 1
    ke_n=$(mktemp -d "$(dirname "$2")/.$(basename "$2").new.XXXXXX") || return 1
    command eval "exec $1<\"\$ke_n\"" && flock -x "$1" && touch "$ke_n/.ke-maker" || { rm -rf "${ke_n:?}"; return 1; }
    ke_new=$ke_n
}

# ke_publish NEW ENTRY: renames the private folder NEW to ENTRY. Fails, and
# removes NEW, when ENTRY is there already: the caller then uses that one.
ke_publish() {
    rm -f "${1:?}/.ke-maker"
    mv -T "$1" "${2:?}" 2>/dev/null && return 0
    ke_remove "$1"
    return 1
}

# ke_remove PATH: removes PATH, only where it lies in this user's cache or the
# checkout, or is a private folder of ke_private's; elsewhere it refuses with
# a line. Not across another file system (a mount made under it by hand).
ke_remove() {
    ke_p=$(realpath -m -- "${1:?}") || return 1
    case $ke_p in
    "$(realpath -m -- "$ke_cache")"/?* | "$(realpath -m -- "$here")"/?* | */.*.new.??????) ;;
    *) echo "cache: $1 is outside the cache and the checkout; it stays" >&2; return 1 ;;
    esac
    rm -rf --one-file-system -- "$ke_p"
}

# ke_sweep PLACE...: removes the private folders beside each PLACE (a glob
# pattern for ke_private's) whose makers are gone.
ke_sweep() (
    for p in "$@"; do
        for d in "$(dirname "$p")"/.$(basename "$p").new.*; do
            [ -d "$d" ] && [ ! -L "$d" ] || continue
            if [ -e "$d/.ke-maker" ]; then
                flock -xn "$d" true 2>/dev/null || continue
            else
                # Not held yet: a maker between mktemp and its lock, unless old.
                [ -n "$(find "$d" -maxdepth 0 -mmin +2 2>/dev/null)" ] || continue
            fi
            ke_remove "$d" || true
        done
    done
)

# ke_prune BASE KEEP: removes the entries BASE-* other than KEEP that nobody
# made, used or holds for a week, and that no maker is making. Quiet; in a
# subshell, so the caller's variables stay as they are.
ke_prune() (
    for e in "$1"-*; do
        case $e in *.lock | *.make | *.log | *.used | *.tmp.* | *.new.*) continue ;; esac
        [ "$e" != "$2" ] && [ -d "$e" ] && [ ! -L "$e" ] || continue
        [ -z "$(find "$e/.ke-ready" "$e.used" -mmin -10080 2>/dev/null)" ] || continue
        (
            ke_lock 7 -xn "$e.make" 2>/dev/null && ke_lock 8 -xn "$e.lock" 2>/dev/null || exit 0
            ke_remove "$e" && rm -f "$e.used" "$e.log"
        ) || true
    done
)
