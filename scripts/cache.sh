# Sourced by the scripts, with $here the checkout: the cache that every checkout of one user shares,
# for what is slow to make and the same for all of them (the Wine 10 root,
# the JPEG decoder, booted Wine prefixes). KE_CACHE_DIR names another folder;
# without a home to write to, each checkout keeps its own under build/.
#
# Each entry is made under an exclusive lock and carries a stamp that says
# what made it; a stamp that no longer matches means the entry is made again.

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

# Takes the lock FILE on file descriptor 9 until the script ends or
# ke_unlock: -x to make an entry, -s to use one.
ke_lock() {
    mkdir -p "$(dirname "$2")"
    exec 9>"$2"
    flock "$1" 9
}
ke_unlock() { exec 9>&-; }
