#!/bin/sh
# Runs one case of the Wine driver in an environment that wine-env.sh started,
# in its sandbox, on the program that the Windows build in WIN32_BUILD_DIR
# made (its paths.sh says where):
#   wine-run.sh STATE_DIR WIN32_BUILD_DIR SOURCE_DIR CASE [ARGS]
set -eu
state=$1 build=$2 source=$3 case=$4
shift 4
# Gone between its set-up and this case: the logs say who stopped it.
[ -f "$state/env" ] || { printf '%s\n' "no environment in $state; its set-up and watcher said:"; cat "$state"/*.log; exit 1; }
. "$state/env"
. "$build/paths.sh"
exec sh "$(dirname "$0")/wine-env.sh" run "$state" wine "$build/ketest.exe" \
    --exe="$KE_PROGRAM" --hooks="$build/hooks/Project1.exe" \
    --probe="$build/layerprobe.exe" --source="$source" --work="$state/work" \
    --drive=K: --display="$DISPLAY" --shots="$state/shots" "$@" "$case"
