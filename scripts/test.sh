#!/bin/sh
# Builds everything and runs every test: native unit tests, artifact checks,
# and the tests that drive Project1.exe under Wine in a virtual desktop.
set -eu
cd "$(dirname "$0")/.."
KE_WERROR=ON sh scripts/build.sh
cd build/native
ctest --output-on-failure --timeout 900 "$@"
