#!/bin/sh
# Builds the program and writes the release zip, with SHA256SUMS beside it:
# dist/Kezikonyv-<version>.zip, the version taken from the VERSION file. The
# documents are checked as they go in: one that needs fixing stops it, and
# no zip is written.
set -eu
cd "$(dirname "$0")/.."
sh scripts/setup.sh package
sh scripts/build.sh --handbook
cmake --build build/win32 --target release_zip
. build/win32/paths.sh
echo "package: $KE_PACKAGE"
cat "$(dirname "$KE_PACKAGE")/SHA256SUMS"
