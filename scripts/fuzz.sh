#!/bin/sh
# Fuzzes line-break normalisation and Windows-1250 decoding for a bounded
# time: scripts/fuzz.sh [SECONDS] (default 300). New inputs go to build/fuzz-corpus.
set -eu
cd "$(dirname "$0")/.."
seconds=${1:-300}
sh scripts/build.sh
mkdir -p build/fuzz-corpus
build/native/fuzz_text -max_total_time="$seconds" -max_len=65536 -print_final_stats=1 \
    build/fuzz-corpus tests/fuzz/corpus 2>&1 | tail -n 25
