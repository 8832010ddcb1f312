#!/bin/sh
# Builds everything and runs every test: native unit tests, artifact checks,
# and the tests that drive Project1.exe in a virtual desktop, under Wine 8
# (wine8.*) and under Wine 10 (wine10.*; KE_WINE10=OFF leaves them out, and
# the Wine 10 root with them). Options go to ctest, for example
# "scripts/test.sh -L wine8" for the tests under one Wine.
set -eu
cd "$(dirname "$0")/.."
sh scripts/setup.sh test
KE_WERROR=ON sh scripts/build.sh
cd build/native
ctest --output-on-failure --timeout 900 "$@"
