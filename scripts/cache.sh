# Sourced with $here the checkout: the cache that a user's checkouts share
# for what is slow to make: the user's cache folder, or a folder of the
# user's own under KE_CACHE_DIR (one cache for several users, each in its own
# folder, so that nobody's prune or rebuild reaches another's entries). An
# entry, a folder named by its stamp's hash, never changes once published:
# its maker builds it in a private folder (ke_private), writes .ke-ready last
# and renames it in (ke_publish). Makers take NAME.make first, so a second
# one waits and then finds it made; users hold NAME.lock shared; only the
# prune takes it exclusively, and never waits for it.
if [ -n "${KE_CACHE_DIR:-}" ]; then
    ke_cache=$KE_CACHE_DIR/$(id -un)
elif [ -n "${XDG_CACHE_HOME:-}" ]; then
    ke_cache=$XDG_CACHE_HOME/kezikonyv
elif [ -n "${HOME:-}" ] && [ -d "$HOME" ] && [ -w "$HOME" ]; then
    ke_cache=$HOME/.cache/kezikonyv
else
    ke_cache=$here/build/cache # no home to write to
fi

# The first 16 hex digits of the SHA-256 of a file, or of standard input.
ke_hash() { sha256sum "$@" | cut -c1-16; }
# ke_entry BASE STAMP: the folder of the entry made as STAMP says.
ke_entry() { printf '%s\n' "$1-$(printf '%s\n' "$2" | ke_hash)"; }
# ke_mirrors: "URI SUITE" for each binary package source apt reads, in its
# order, whatever format its sources are written in.
ke_mirrors() {
    apt-get indextargets --format '$(REPO_URI) $(RELEASE)' 'Identifier: Packages' | sed 's#/ # #' | awk '!seen[$0]++'
}
# ke_quote VALUE: VALUE as one shell word, whatever it holds.
ke_quote() { printf "'%s'" "$(printf '%s' "$1" | sed "s/'/'\\\\''/g")"; }

# ke_lock FD MODE FILE: the lock FILE on descriptor FD (3 to 9) until the
# script ends or ke_unlock FD; MODE is -x or -s, -xn or -sn to give up where
# it would wait. A lock file that cannot be made or opened fails (3) with a
# line: "command" keeps a failed exec from ending the shell.
ke_lock() {
    case $1 in [3-9]) ;; *) return 2 ;; esac
    mkdir -p "$(dirname "$3")" 2>/dev/null || true
    command eval "exec $1>>\"\$3\"" 2>/dev/null || command eval "exec $1<\"\$3\"" 2>/dev/null ||
        { printf '%s\n' "cannot make or open the lock $3" >&2; return 3; }
    flock "$2" "$1"
}
ke_unlock() { case $1 in [3-9]) eval "exec $1>&-" ;; esac; }

# ke_use FD ENTRY: holds ENTRY against the prune on FD and marks it used;
# fails (1) where it is not, or no longer, ready, and (3) as ke_lock does.
ke_use() {
    ke_lock "$1" -s "$2.lock" || return 3
    [ -f "$2/.ke-ready" ] || { ke_unlock "$1"; return 1; }
    touch "$2.used" 2>/dev/null || true
}

# ke_write FILE: standard input into FILE, whole, for readers at any moment.
ke_write() {
    mkdir -p "$(dirname "$1")" && cat >"$1.tmp.$$" && mv -f "$1.tmp.$$" "$1" || { rm -f "$1.tmp.$$"; return 1; }
}

# ke_private FD PLACE: a new hidden folder beside PLACE in $ke_new, held on
# FD while its maker lives (ke_sweep knows a killed maker's by its free
# lock); fails, with $ke_new empty, where it cannot be made.
ke_private() {
    ke_new=""
    case $1 in [3-9]) ;; *) return 2 ;; esac
    mkdir -p "$(dirname "$2")" || return 1
    ke_n=$(mktemp -d "$(dirname "$2")/.$(basename "$2").new.XXXXXX") || return 1
    command eval "exec $1<\"\$ke_n\"" && flock -x "$1" && touch "$ke_n/.ke-maker" || { rm -rf "${ke_n:?}"; return 1; }
    ke_new=$ke_n
}

# ke_publish NEW ENTRY: renames NEW to ENTRY; where ENTRY is there already,
# removes NEW and fails, and the caller uses that one.
ke_publish() { rm -f "${1:?}/.ke-maker" && mv -T "$1" "${2:?}" 2>/dev/null || { ke_remove "$1"; return 1; }; }

# ke_owned PATH: PATH lies, links resolved, inside the cache (KE_DEPS_DIR's
# too) or the checkout's build folder; elsewhere, fails with a line naming it.
ke_owned() {
    ke_p=$(realpath -m -- "${1:?}") || return 1
    for ke_r in "$ke_cache" "$here/build" ${KE_DEPS_DIR:+"$KE_DEPS_DIR"}; do
        case $ke_p in "$(realpath -m -- "$ke_r")"/?*) return 0 ;; esac
    done
    printf 'cache: %s is outside the cache and the build folder; it stays\n' "$1" >&2
    return 1
}
# ke_remove PATH: removes PATH where ke_owned lets it.
ke_remove() { ke_owned "$1" && rm -rf --one-file-system -- "$ke_p"; }

# ke_sweep PLACE...: removes the private folders beside each PLACE (a glob
# pattern for ke_private's) whose makers are gone, or that are old and were
# never held.
ke_sweep() (
    for p in "$@"; do
        for d in "$(dirname "$p")"/.$(basename "$p").new.*; do
            [ -d "$d" ] && [ ! -L "$d" ] || continue
            if [ -e "$d/.ke-maker" ]; then flock -xn "$d" true 2>/dev/null || continue
            elif [ -z "$(find "$d" -maxdepth 0 -mmin +2 2>/dev/null)" ]; then continue; fi
            ke_remove "$d" || true
        done
    done
)

# ke_prune BASE KEEP: removes the entries BASE-* but KEEP that nobody made,
# used or holds for a week, and no maker is making; quiet, in a subshell.
ke_prune() (
    for e in "$1"-*; do
        case $e in *.lock | *.make | *.log | *.used | *.tmp.* | *.new.*) continue ;; esac
        [ "$e" != "$2" ] && [ -d "$e" ] && [ ! -L "$e" ] || continue
        [ -z "$(find "$e/.ke-ready" "$e.used" -mmin -10080 2>/dev/null)" ] || continue
        # Renamed aside first: a prune cut short leaves no entry in part.
        (ke_lock 7 -xn "$e.make" 2>/dev/null && ke_lock 8 -xn "$e.lock" 2>/dev/null &&
            ke_g=$(dirname "$e")/.$(basename "$e").new.pruned && mv -T "$e" "$ke_g" && ke_remove "$ke_g" &&
            rm -f "$e.used" "$e.log") || true
    done
)
