#!/bin/sh
# Builds the program and writes the release zip, with SHA256SUMS beside it:
# dist/Kezikonyv-<version>.zip, the version taken from the VERSION file. The
# documents are checked as they go in: one that needs fixing stops it, and
# no zip is written. What a sample leaves in them (a "[... neve]", a link to
# example.org) does not stop it, and is told last, above the zip's name.
set -eu
cd "$(dirname "$0")/.."
sh scripts/setup.sh package
sh scripts/build.sh --handbook
cmake --build build/win32 --target release_zip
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
