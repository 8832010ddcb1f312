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
