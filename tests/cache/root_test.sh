#!/bin/sh
# A Wine 10 root whose make fails (scripts/wine10-root.sh, with an mmdebstrap
# that fails at once): the root made before stands in, the make waits a day,
# and the mirror's new answer stays a candidate.  root_test.sh SOURCE_DIR WORK
set -eu
src=$1 work=$2
here=$src
rm -rf "${work:?}"
mkdir -p "$work/bin"
KE_CACHE_DIR=$work/cache
export KE_CACHE_DIR
unset KE_WINE10_ROOT # scripts/test.sh's own
. "$src/scripts/cache.sh"
fail=0
no() { printf '%s\n' "FAIL: $*"; fail=1; }
# Yesterday's root, and an answer asked today that names another.
old=$ke_cache/wine10-root-0123456789abcdef
mkdir -p "$old"
echo "yesterday's stamp" >"$old/.ke-ready"
touch -d yesterday "$old/.ke-ready"
echo 1111111111111111 >"$ke_cache/wine10-root.served"
echo 2222222222222222 >"$ke_cache/wine10-root.candidate"
printf '%s\n' '#!/bin/sh' 'echo call >>"$(dirname "$0")/calls"' 'exit 1' >"$work/bin/mmdebstrap"
chmod +x "$work/bin/mmdebstrap"
PATH=$work/bin:$PATH
why=$(sh "$src/scripts/wine10-root.sh" usable) || { printf '%s\n' "cache.root-fallback: skipped: $why"; exit 77; }
for try in 1 2; do
    out=$(sh "$src/scripts/wine10-root.sh" path 2>"$work/said.$try") || no "try $try failed: $(cat "$work/said.$try")"
    [ "$out" = "$old" ] || no "try $try printed '$out', not the root made before"
    grep -aqF -- "$old" "$work/said.$try" || no "try $try did not say which root stands in"
done
calls=$(cat "$work/bin/calls" 2>/dev/null | wc -l)
[ "$calls" = 1 ] || no "mmdebstrap ran $calls times, not once"
[ "$(cat "$ke_cache/wine10-root.served")" = 1111111111111111 ] || no "the answer of the failed make was taken as served"
for d in "$ke_cache"/.wine10-root-*.new.*; do [ ! -e "$d" ] || no "the failed make's folder $d is left"; done
[ $fail -eq 0 ] && echo "cache.root-fallback: passed"
exit $fail
