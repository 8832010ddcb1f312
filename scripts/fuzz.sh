#!/bin/sh
# Fuzzes line-break normalisation, Windows-1250 decoding and what the text
# area is given, for a bounded time: scripts/fuzz.sh [SECONDS] (default 300).
# New inputs go to build/fuzz-corpus, an input that fails to build/fuzz-crashes,
# the fuzzer's log to build/fuzz.log. Exits with the fuzzer's status.
# KE_FUZZ_TARGET runs another libFuzzer target, with no build.
set -eu
cd "$(dirname "$0")/.."
seconds=${1:-300}
target=${KE_FUZZ_TARGET:-}
if [ -z "$target" ]; then
    sh scripts/build.sh
    target=build/native/fuzz_text
fi
mkdir -p build/fuzz-corpus build/fuzz-crashes
status=0
"$target" -max_total_time="$seconds" -max_len=65536 -print_final_stats=1 \
    -artifact_prefix=build/fuzz-crashes/ build/fuzz-corpus tests/fuzz/corpus >build/fuzz.log 2>&1 || status=$?
tail -n 25 build/fuzz.log
[ "$status" -eq 0 ] || printf '%s\n' "fuzz: the fuzzer failed with status $status; its input is in build/fuzz-crashes/" >&2
exit "$status"
