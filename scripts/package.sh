#!/bin/sh
# Builds the program and writes the release zip, with SHA256SUMS beside it:
# dist/Kezikonyv-<version>.zip, the version taken from the VERSION file.
set -eu
cd "$(dirname "$0")/.."
sh scripts/build.sh --program-only
cmake --build build/win32 --target release_zip
echo "package: dist/Kezikonyv-$(cat VERSION).zip"
cat dist/SHA256SUMS
