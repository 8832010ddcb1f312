#!/bin/sh
# scripts/fuzz.sh, in a scratch copy of the tree, on a target that fails at
# once: a non-zero status, the fuzzer's own message, and the input kept.
#   fuzz_script_test.sh SOURCE_DIR TARGET WORK
set -eu
src=$1 target=$2 work=$3
rm -rf "${work:?}"
mkdir -p "$work/scripts" "$work/tests/fuzz/corpus"
cp "$src/scripts/fuzz.sh" "$work/scripts/"
printf 'seed' >"$work/tests/fuzz/corpus/seed"
status=0
KE_FUZZ_TARGET=$target sh "$work/scripts/fuzz.sh" 10 >"$work/out" 2>&1 || status=$?
fail=0
no() { echo "FAIL: $*"; fail=1; }
[ "$status" -ne 0 ] || no "fuzz.sh exited 0 on a failing target"
grep -q 'deadly signal' "$work/out" || no "the fuzzer's message is not shown"
grep -q "fuzz: the fuzzer failed with status $status" "$work/out" || no "no line names the failure"
ls "$work/build/fuzz-crashes/"crash-* >/dev/null 2>&1 || no "no input kept in build/fuzz-crashes/"
[ $fail -eq 0 ] || { sed 's/^/    /' "$work/out"; exit 1; }
echo "fuzz.sh: status $status, the message shown, the input kept"
