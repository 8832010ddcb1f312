#!/bin/sh
# Builds the program and writes the release zip, with SHA256SUMS beside it:
# dist/Kezikonyv-<version>.zip, the version taken from the VERSION file. The
# documents are checked as they go in: one that needs fixing stops it, and
# no zip is written. Its BUILDINFO says what it was built from, and
# scripts/verify-release.sh rebuilds a zip from that and compares.
set -eu
cd "$(dirname "$0")/.."
sh scripts/setup.sh package
# The zip is made while the build holds its decoder (KE_JPEG_VERSION=1:2.1.5-2,
# say, builds with that version; scripts/libjpeg-turbo.sh).
sh scripts/build.sh --package
. build/win32/paths.sh
echo "package: $KE_PACKAGE"
cat "$(dirname "$KE_PACKAGE")/SHA256SUMS"
