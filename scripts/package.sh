#!/bin/sh
# Builds the program and writes the release zip, with SHA256SUMS beside it:
# dist/Kezikonyv-<version>.zip, the version taken from the VERSION file. The
# documents are checked as they go in: one that needs fixing stops it, and
# no zip is written. What a sample leaves in them (a "[... neve]", a link to
# example.org) does not stop it, and is told last, above the zip's name. Its
# BUILDINFO says what it was built from, and scripts/verify-release.sh
# rebuilds a zip from that and compares.
set -eu
cd "$(dirname "$0")/.."
sh scripts/setup.sh package
# The zip is made while the build holds its decoder (KE_JPEG_VERSION=1:2.1.5-2,
# say, builds with that version; scripts/libjpeg-turbo.sh).
sh scripts/build.sh --package
. build/win32/paths.sh
# The packed kecheck.exe on the packed documents, as the packer runs it.
warnings=$(env -u DISPLAY WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml= wine build/win32/kecheck.exe ke_info 2>&1 |
    grep ': warning: ' || true)
if [ -n "$warnings" ]; then
    echo "package: the documents still hold a sample's text; replace it before the release:"
    printf '%s\n' "$warnings"
fi
echo "package: $KE_PACKAGE"
cat "$(dirname "$KE_PACKAGE")/SHA256SUMS"
