#!/bin/sh
# The long soak under Wine: scripts/soak.sh [ROUNDS] (default 2000).
set -eu
cd "$(dirname "$0")/.."
root=$PWD
sh scripts/build.sh --program-only
state=$root/build/soak-wine
trap 'sh "$root/tests/wine/wine-env.sh" stop "$state"; rm -rf "${state:?}"' EXIT
trap 'exit 130' INT TERM HUP
sh tests/wine/wine-env.sh start "$state"
sh tests/wine/wine-run.sh "$state" "$root/build/win32" "$root" soak --rounds="${1:-2000}"
