#!/bin/sh
# Benchmarks that print figures: start-up and idle CPU (at 96 and 144 dpi),
# the pictures per density, document load (under Wine), and native
# throughput of normalisation and decoding.
set -eu
cd "$(dirname "$0")/.."
root=$PWD
# The native benchmarks need the test layer's packages, but not Wine 10.
KE_WINE10=OFF sh scripts/setup.sh test
sh scripts/build.sh --program-only
cmake -S . -B build/bench -DKE_SANITIZE=OFF -DKE_BENCHMARKS=ON -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/bench -j "$(nproc)" --target text_bench
echo "== normalisation and decoding (native)"
build/bench/text_bench --benchmark_counters_tabular=true

# Each environment is stopped and removed however the script ends, Ctrl-C included.
state=$root/build/bench-wine
state144=$root/build/bench-wine-144
done_with() { for s; do sh "$root/tests/wine/wine-env.sh" stop "$s"; rm -rf "${s:?}"; done; }
trap 'done_with "$state" "$state144"' EXIT
trap 'exit 130' INT TERM HUP
sh tests/wine/wine-env.sh start "$state"
# KE_BENCH_AGAINST: another build of Project1.exe, timed beside this one.
startup() {
    env_dir=$1
    shift
    if [ -n "${KE_BENCH_AGAINST:-}" ]; then set -- "$@" --against="$KE_BENCH_AGAINST"; fi
    sh tests/wine/wine-run.sh "$env_dir" "$root/build/win32" "$root" bench-startup --rounds="${KE_BENCH_STARTUP_RUNS:-31}" "$@"
}
echo "== start-up and idle (Wine)"
startup "$state"

# --- document load, under each Wine -------------------------------------------
# The text area's load from a file against a bare edit control like it given
# the same text, in an environment of its own under each Wine.
load() (
    wine=$1 state=$root/build/bench-load-wine$1
    trap 'done_with "$state"' EXIT
    trap 'exit 130' INT TERM HUP
    sh tests/wine/wine-env.sh start "$state" --wine="$wine" >/dev/null
    mkdir -p "$state/work/load"
    printf '%s\n' "== document load, Wine $wine"
    sh tests/wine/wine-env.sh run "$state" wine "$root/build/win32/loadbench.exe" \
        "Z:$(printf '%s' "$state/work/load" | tr / '\\')" "${KE_BENCH_RUNS:-7}"
)
load 8
if why=$(sh scripts/wine10-root.sh usable); then
    load 10
else
    printf '%s\n' "== document load, Wine 10: left out, $why"
fi
# --- end of the document load -------------------------------------------------

# The pictures per density, and start-up at 144 dpi in an environment of
# that density, against a bare window at the same density.
echo "== pictures per density (Wine)"
sh tests/wine/wine-env.sh run "$state" wine "$root/build/win32/picbench.exe" "${KE_BENCH_RUNS:-15}"
sh tests/wine/wine-env.sh start "$state144" --dpi=144
echo "== start-up and idle at 144 dpi (Wine)"
startup "$state144" --dpi=144

# --- the largest accepted paragraph, under each Wine -------------------------
# Click to text for the longest paragraph the wrapping budget lets through,
# unbroken and with spaces, and the refusal of one character more; under the
# host's Wine 8 and under Wine 10 in its root, each in an environment of its
# own (wine-env.sh --wine=N), driven as the tests drive them (wine-run.sh).
ceiling() (
    wine=$1 state=$root/build/bench-ceiling-wine$1
    trap 'done_with "$state"' EXIT
    trap 'exit 130' INT TERM HUP
    sh tests/wine/wine-env.sh start "$state" --wine="$wine" >/dev/null
    printf '%s\n' "== largest accepted paragraph, Wine $wine"
    sh tests/wine/wine-run.sh "$state" "$root/build/win32" "$root" bench-ceiling --rounds="${KE_BENCH_CEILING_RUNS:-3}"
)
ceiling 8
if why=$(sh scripts/wine10-root.sh usable); then
    ceiling 10
else
    printf '%s\n' "== largest accepted paragraph, Wine 10: left out, $why"
fi
# --- end of the largest accepted paragraph ------------------------------------
