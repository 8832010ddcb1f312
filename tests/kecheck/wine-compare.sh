#!/bin/sh
# Runs the native kecheck and kecheck.exe under Wine (8, or 10 in its root, as
# the environment says) on one broken folder, on one 300 characters deep and
# on those at the edge of the \\?\ form, and compares findings and exit
# codes, paths spelt alike, and the form each document was opened in:
# wine-compare.sh WINE_STATE_DIR NATIVE_KECHECK KECHECK_EXE BROKEN_FOLDER WORK_DIR
# WORK_DIR lies in the environment's folder, where its sandbox may write.
set -u
state=$1 native=$2 exe=$3 broken=$4 work=$5
here=$(cd "$(dirname "$0")/../.." && pwd)
. "$here/scripts/cache.sh"
. "$state/env"
{ [ ! -e "$work" ] || ke_remove "$work"; } && mkdir -p "$work" && cp -R "$broken" "$work/broken" || exit 1
cd "$work"

# In the environment's sandbox, which shows this folder as it is here.
run_wine() { sh "$here/tests/wine/wine-env.sh" run "$state" wine "$@"; }
# This folder as Wine's trace shows a path under it in the \\?\ form (a
# backslash twice).
traced_work='\\\\?\\Z:'$(printf '%s' "$work" | sed 's#/#\\\\#g')
# Backslashes become slashes in the path before the first colon only.
unix_paths() { sed -e ':a' -e 's#^\([^:\\]*\)\\#\1/#' -e 'ta' "$1"; }

# compare WHAT FOLDER [ARG]: both in FOLDER, on ARG (none: ke_info under it),
# which has something to fix.
compare() {
    what=$1
    shift
    (cd "$1" && shift && "$native" "$@") >native.out 2>&1
    native_rc=$?
    (cd "$1" && shift && run_wine "$exe" "$@") >wine.raw 2>wine.err
    wine_rc=$?
    unix_paths wine.raw >wine.out
    printf '%s\n' "$what: native exit $native_rc, Wine ${KE_WINE:-8} exit $wine_rc"
    cat native.out
    [ "$native_rc" -eq 1 ] || { echo "FAIL: the native command should find something to fix"; exit 1; }
    [ "$native_rc" -eq "$wine_rc" ] || { echo "FAIL: exit codes differ"; cat wine.raw wine.err; exit 1; }
    diff -u native.out wine.out || { echo "FAIL: findings differ"; exit 1; }
    echo "ok: same findings and exit code"
}

# A folder under this one whose Windows path (Z:...) has the given length.
deep_folder() {
    deep=deep
    # A step of one character and its separator can't fill a gap of one.
    [ $(($1 - ${#work} - ${#deep} - 3)) -eq 1 ] && deep=${deep}x
    while [ $((${#work} + ${#deep} + 3)) -lt "$1" ]; do
        step=$(($1 - ${#work} - ${#deep} - 4))
        [ $step -gt 41 ] && step=40
        [ $step -lt 1 ] && step=1
        deep="$deep/$(printf "%${step}s" | tr ' ' h)"
    done
    mkdir -p "$deep" || exit 1
}

compare "the broken folder" . broken

# A ke_info whose whole path is 300 characters: kecheck.exe opens it and
# each document in the \\?\ form, as the viewer does, so a Windows whose long
# paths are off reads it too (Wine reads either form).
deep_folder 292
cp -R "$work/broken" "$deep/ke_info" || exit 1
printf '%s\n' "deep folder: Z:$work/$deep/ke_info, $((${#work} + ${#deep} + 11)) characters"
compare "the deep folder" . "$deep/ke_info"
# Wine's trace cuts a long path short: the opens under this folder in that
# form are counted (Wine opens files of its own in it too).
WINEDEBUG=trace+file run_wine "$exe" "$deep/ke_info" >/dev/null 2>wine.trace
opens=$(grep -ac -F "CreateFileW L\"$traced_work" wine.trace)
[ "$opens" -ge 4 ] || {
    echo 'FAIL: kecheck.exe opened '"$opens"' paths under '"Z:$work"' in the \\?\ form, wanted the four documents; its opens:'
    grep -a -F 'CreateFileW L"' wine.trace | grep -aF '.keh'
    exit 1
}
printf 'ok: the documents opened in the %s form (%s opens)\n' '\\?\' "$opens"
rm -rf deep

# The edge of the \\?\ form, as the viewer meets it (the paths case of the
# Wine driver): started in a folder whose jatekrol.keh has a path of 259,
# 260 or 261 characters, kecheck.exe opens each document of 259 or fewer as
# built, and each of 260 or more in that form, the others' names being of
# other lengths.
for length in 259 260 261; do
    deep_folder $((length - 21)) # and /ke_info/jatekrol.keh
    cp -R "$work/broken" "$deep/ke_info" || exit 1
    printf '%s\n' "started in Z:$work/$deep, jatekrol.keh at $((${#work} + ${#deep} + 24)) characters"
    compare "the edge at $length characters" "$deep"
    (cd "$deep" && WINEDEBUG=trace+file run_wine "$exe") >/dev/null 2>wine.trace
    trace_rc=$?
    for name in jatekrol.keh hun_reszletek.keh keszitok.keh linkek.keh; do
        full=$((${#work} + ${#deep} + 12 + ${#name}))
        if [ "$full" -lt 260 ]; then form="as built"; else form='in the \\?\ form'; fi
        # The trace's line for the document, in the form it was opened by.
        line=$(grep -a -F 'CreateFileW L"' wine.trace | grep -a -F "ke_info\\\\$name\"" | head -n 1)
        case $line in
        "")
            printf '%s\n' "FAIL: no open of $name (a path of $full characters) in Wine's trace, or the trace cut it short; its opens:"
            grep -a -F 'CreateFileW L"' wine.trace | grep -aF '.keh'
            printf '%s\n' "(the traced run exited $trace_rc; its trace has $(wc -c <wine.trace) bytes, ending:)"
            tail -n 5 wine.trace
            exit 1
            ;;
        *'CreateFileW L"\\\\?\\'*) seen='in the \\?\ form' ;;
        *) seen="as built" ;;
        esac
        [ "$seen" = "$form" ] || { printf 'FAIL: %s, a path of %s characters, opened %s, wanted %s\n' "$name" "$full" "$seen" "$form"; exit 1; }
        printf 'ok: %s, a path of %s characters, opened %s\n' "$name" "$full" "$seen"
    done
    rm -rf deep
done

# As the viewer meets it (the paths case of the Wine driver): started in a
# folder as deep as Windows lets a program start in, 249 characters, with
# no argument, its documents past MAX_PATH.
deep_folder 249
cp -R "$work/broken" "$deep/ke_info" || exit 1
printf '%s\n' "started in Z:$work/$deep, $((${#work} + ${#deep} + 3)) characters"
compare "the viewer's deepest folder" "$deep"
rm -rf deep

# --fix from both: the same bytes written and kept as .bak, and a read-only
# document (no write bits, which Wine shows as the read-only attribute) left
# alone by both.
for side in native wine; do
    mkdir "fix-$side" && cp broken/hun_reszletek.keh broken/keszitok.keh "fix-$side/" || exit 1
    printf 'J\303\241t\303\251k\n' >"fix-$side/jatekrol.keh"
    printf 'Linkek: \303\251s\n' >"fix-$side/linkek.keh"
    chmod 0444 "fix-$side/linkek.keh"
done
"$native" --fix fix-native >native.out 2>&1
native_rc=$?
run_wine "$exe" --fix fix-wine >wine.raw 2>&1
wine_rc=$?
printf '%s\n' "--fix: native exit $native_rc, Wine ${KE_WINE:-8} exit $wine_rc"
cat native.out
[ "$native_rc" -eq "$wine_rc" ] || { echo "FAIL: exit codes differ"; cat wine.raw; exit 1; }
for f in jatekrol.keh jatekrol.keh.bak linkek.keh; do
    cmp "fix-native/$f" "fix-wine/$f" || { printf '%s\n' "FAIL: --fix left $f differently"; cat wine.raw; exit 1; }
done
[ ! -e fix-wine/linkek.keh.bak ] && grep -aq '^fix-wine.linkek\.keh:1:1: fix: not converted: the file is read-only' wine.raw ||
    { echo "FAIL: kecheck.exe should leave the read-only document alone"; cat wine.raw; exit 1; }
echo "ok: --fix writes the same, and leaves the read-only document alone"
chmod 0644 fix-*/linkek.keh

# A 3 GiB document (sparse: no disk) is too big for both, told at once from
# its size; the seconds, Wine's start included, are printed, not judged.
# No memory limit for kecheck.exe: Wine reserves about 2 GB of address space
# before the program starts, so ulimit -v cannot bound the program, and Wine 8
# lets a job object's process memory limit pass. None is needed: a 32-bit
# kecheck.exe cannot hold the document, so one that read it whole would fail.
mkdir huge && cp "$work/broken/hun_reszletek.keh" huge/ && truncate -s 3G huge/jatekrol.keh || exit 1
seconds() { date +%s.%N; }
start=$(seconds)
"$native" huge >native.out 2>&1
native_rc=$?
middle=$(seconds)
run_wine "$exe" huge >wine.raw 2>&1
wine_rc=$?
end=$(seconds)
rm -f huge/jatekrol.keh
unix_paths wine.raw >wine.out
awk -v a="$start" -v b="$middle" -v c="$end" 'BEGIN { printf "3 GiB document: native %.2f s, Wine %.2f s\n", b - a, c - b }'
cat native.out
grep -aq '^huge/jatekrol.keh:1:1: fix: too big: 3,221,225,472 bytes,' native.out ||
    { echo "FAIL: the native command should find the document too big"; exit 1; }
[ "$(grep -ac '^huge/jatekrol.keh:' native.out)" -eq 1 ] ||
    { echo "FAIL: a document too big should be told once"; exit 1; }
[ "$native_rc" -eq "$wine_rc" ] || { echo "FAIL: exit codes differ"; cat wine.raw; exit 1; }
diff -u native.out wine.out || { echo "FAIL: findings differ"; exit 1; }
echo "ok: too big for both"
