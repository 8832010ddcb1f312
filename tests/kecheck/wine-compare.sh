#!/bin/sh
# Runs the native kecheck and kecheck.exe under Wine on one broken folder and
# compares findings and exit codes, paths spelt alike:
# wine-compare.sh WINE_STATE_DIR NATIVE_KECHECK KECHECK_EXE BROKEN_FOLDER WORK_DIR
set -u
state=$1 native=$2 exe=$3 broken=$4 work=$5
. "$state/env"
rm -rf "$work" && mkdir -p "$work" && cp -R "$broken" "$work/broken" || exit 1
cd "$work"

"$native" broken >native.out 2>&1
native_rc=$?
wine "$exe" broken >wine.raw 2>&1
wine_rc=$?
# Backslashes become slashes in the path before the first colon only.
sed -e ':a' -e 's#^\([^:\\]*\)\\#\1/#' -e 'ta' wine.raw >wine.out

echo "native exit $native_rc, Wine exit $wine_rc"
cat native.out
[ "$native_rc" -eq 1 ] || { echo "FAIL: the native command should find something to fix"; exit 1; }
[ "$native_rc" -eq "$wine_rc" ] || { echo "FAIL: exit codes differ"; cat wine.raw; exit 1; }
diff -u native.out wine.out || { echo "FAIL: findings differ"; exit 1; }
echo "ok: same findings and exit code"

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
wine "$exe" huge >wine.raw 2>&1
wine_rc=$?
end=$(seconds)
rm -f huge/jatekrol.keh
sed -e ':a' -e 's#^\([^:\\]*\)\\#\1/#' -e 'ta' wine.raw >wine.out
awk -v a="$start" -v b="$middle" -v c="$end" 'BEGIN { printf "3 GiB document: native %.2f s, Wine %.2f s\n", b - a, c - b }'
cat native.out
grep -q '^huge/jatekrol.keh:1:1: fix: too big: 3,221,225,472 bytes,' native.out ||
    { echo "FAIL: the native command should find the document too big"; exit 1; }
[ "$(grep -c '^huge/jatekrol.keh:' native.out)" -eq 1 ] ||
    { echo "FAIL: a document too big should be told once"; exit 1; }
[ "$native_rc" -eq "$wine_rc" ] || { echo "FAIL: exit codes differ"; cat wine.raw; exit 1; }
diff -u native.out wine.out || { echo "FAIL: findings differ"; exit 1; }
echo "ok: too big for both"
