#!/bin/sh
# Builds the handbook and starts it from dist/, under Wine on Linux.
set -eu
cd "$(dirname "$0")/.."
sh scripts/build.sh --program-only
cd dist
if [ -z "${DISPLAY:-}" ]; then
    echo "run: no X display; starting the handbook in a virtual one (xvfb-run)" >&2
    exec xvfb-run -a -s "-screen 0 1024x768x24" wine explorer /desktop=Kezikonyv,1024x768 Project1.exe
fi
exec wine Project1.exe
