# Sourced by the scripts, with $here the checkout: the cache that every checkout of one user shares,
# for what is slow to make and the same for all of them (the Wine 10 root,
# the JPEG decoder, booted Wine prefixes). KE_CACHE_DIR names another folder;
# without a home to write to, each checkout keeps its own under build/.
#
# Each entry lives in a folder named by a hash of its stamp (ke_entry), so
# checkouts on different commits keep theirs side by side. An entry never
# changes once published: its maker builds it in a private folder beside its
# place (ke_private), writes .ke-ready last and renames it in (ke_publish);
# a maker that loses that race throws its copy away and uses the winner's.
# Makers of one entry take its maker's lock (NAME.make), which only makers
# take, so the loser waits for the winner instead of making it twice.
# Users hold NAME.lock shared for as long as they use the entry; only the
# prune takes it exclusively, and never waits for it.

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
# script ends or ke_unlock FD. MODE is -x or -s; -xn or -sn gives up at once
# (status 1) where it would wait. Each lock a script holds at once needs its
# own descriptor.
ke_lock() {
    case $1 in [3-9]) ;; *) echo "ke_lock: descriptor $1 is not one of 3 to 9" >&2; return 2 ;; esac
    mkdir -p "$(dirname "$3")"
    # Read-only where it must be: another user's root made the lock file.
    if [ -e "$3" ] && [ ! -w "$3" ]; then eval "exec $1<\"\$3\""; else eval "exec $1>>\"\$3\""; fi
    flock "$2" "$1"
}
ke_unlock() {
    case $1 in [3-9]) eval "exec $1>&-" ;; *) return 2 ;; esac
}

# ke_use FD ENTRY: holds ENTRY against the prune on FD and marks it used;
# fails when it is not (or no longer) a ready entry.
ke_use() {
    ke_lock "$1" -s "$2.lock" || return 1
    if [ ! -f "$2/.ke-ready" ]; then
        ke_unlock "$1"
        return 1
    fi
    touch "$2.used" 2>/dev/null || true
}

# ke_write FILE: standard input into FILE, whole: readers see the old text or
# the new one, never a part.
ke_write() {
    mkdir -p "$(dirname "$1")"
    cat >"$1.tmp.$$" && mv -f "$1.tmp.$$" "$1" || { rm -f "$1.tmp.$$"; return 1; }
}

# ke_private FD PLACE: a new private folder beside PLACE (an entry's final
# folder, say), in $ke_new, held on FD for as long as its maker lives:
# ke_sweep knows a killed maker's folder by its free lock. Its name is
# hidden, so that no BASE-* of a prune takes it for an entry.
ke_private() {
    case $1 in [3-9]) ;; *) echo "ke_private: descriptor $1 is not one of 3 to 9" >&2; return 2 ;; esac
    mkdir -p "$(dirname "$2")"
    ke_new=$(mktemp -d "$(dirname "$2")/.$(basename "$2").new.XXXXXX") || return 1
    eval "exec $1<\"\$ke_new\""
    flock -x "$1"
    # Held from here on; before it, a sweep leaves the folder alone.
    : >"$ke_new/.ke-maker"
}

# ke_publish NEW ENTRY: renames the private folder NEW to ENTRY. Fails, and
# removes NEW, when ENTRY is there already: the caller then uses that one.
ke_publish() {
    rm -f "$1/.ke-maker"
    if mv -T "$1" "$2" 2>/dev/null; then
        return 0
    fi
    ke_remove "$1"
    return 1
}

# The mount points at or under the folder $1, as this process sees them,
# deepest first.
ke_mounts_under() {
    awk -v d="$1" '{
        p = $5
        while (match(p, /\\[0-7][0-7][0-7]/)) {
            c = substr(p, RSTART + 1, 3)
            p = substr(p, 1, RSTART - 1) sprintf("%c", (substr(c, 1, 1) * 64 + substr(c, 2, 1) * 8 + substr(c, 3, 1))) substr(p, RSTART + 4)
        }
        if (p == d || index(p, d "/") == 1) print length(p) " " p
    }' /proc/self/mountinfo 2>/dev/null | sort -rn | cut -d' ' -f2-
}

# ke_remove DIR: removes DIR, never through a mount: whatever is mounted
# under it (by a maker killed before its cleanup) is unmounted first, and
# where that fails DIR stays, with a line that says so.
ke_remove() (
    [ -e "$1" ] || [ -L "$1" ] || exit 0
    if [ -d "$1" ] && [ ! -L "$1" ]; then
        d=$(cd "$1" && pwd -P) || exit 1
        ke_mounts_under "$d" | while IFS= read -r m; do umount -l "$m" 2>/dev/null || true; done
        if [ -n "$(ke_mounts_under "$d")" ]; then
            echo "cache: $1 stays: something is mounted under it" >&2
            exit 1
        fi
    fi
    rm -rf --one-file-system "$1" 2>/dev/null || rm -rf --one-file-system "$1"
)

# ke_sweep PLACE...: removes the private folders beside each PLACE (a glob
# pattern for ke_private's) whose makers are gone.
ke_sweep() (
    for p in "$@"; do
        b=$(basename "$p")
        for d in "$(dirname "$p")"/.$b.new.*; do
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
# holds: one that nobody made or used for a week (its .ke-ready, NAME.used,
# NAME.checked), and at once one that a newer generation has replaced (an
# entry a link BASE-HASH points to is its stamp's current generation; the
# others of that stamp, BASE-HASH.gN, are replaced). Quiet; runs in a
# subshell, so the caller's variables stay as they are.
ke_prune() (
    for e in "$1"-*; do
        case $e in *.lock | *.make | *.log | *.used | *.checked | *.tmp.* | *.new.*) continue ;; esac
        [ "$e" != "$2" ] || continue
        if [ -L "$e" ]; then
            # A stamp's link to its current generation: goes with it.
            [ -d "$e" ] || rm -f "$e" "$e.used" "$e.checked"
            continue
        fi
        [ -d "$e" ] || continue
        link=${e%.g[0-9]*}
        replaced=""
        if [ "$link" != "$e" ] && [ -L "$link" ] && [ "$(readlink "$link")" != "${e##*/}" ]; then
            replaced=1
        fi
        if [ -z "$replaced" ] &&
            [ -n "$(find "$e/.ke-ready" "$e.used" "$e.checked" -mmin -10080 2>/dev/null)" ]; then
            continue
        fi
        [ -z "$replaced" ] && [ "$link" != "$e" ] && [ "$link" = "$2" ] && continue
        # Never waits: an entry in use stays.
        (
            ke_lock 8 -xn "$e.lock" 2>/dev/null || exit 0
            ke_remove "$e" && rm -f "$e.used" "$e.checked" "$e.log"
            if [ "$link" != "$e" ] && [ -z "$replaced" ]; then rm -f "$link" "$link.checked"; fi
        ) || true
    done
)
