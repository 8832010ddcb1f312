#!/bin/sh
# Builds the program and writes the release zip, with SHA256SUMS beside it:
#   package.sh            dist/Kezikonyv-<version>.zip, the version from VERSION
#   package.sh --samples  the same, letting in a sample's text left in documents
#                         that are not the samples themselves
# The documents are checked as they go in: one that needs fixing stops it, and
# so does a sample's text ("[Lektor neve]", a link to example.org) unless the
# documents are the samples byte for byte (scripts/samples.sha256) or it is
# told; no zip is written then. A sample's text let in is told last, above the
# zip's name. Its BUILDINFO says what it was built from, each document's
# SHA-256 too, and scripts/verify-release.sh rebuilds a zip from that.
set -eu
cd "$(dirname "$0")/.."
case ${1:-} in
"") unset KE_PACKAGE_SAMPLES ;;
--samples) export KE_PACKAGE_SAMPLES=1 ;;
*) sed -n '2,5p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2 ;;
esac
sh scripts/setup.sh package
# The zip is made while the build holds its decoder (KE_JPEG_VERSION=1:2.1.5-2,
# say, builds with that version; scripts/libjpeg-turbo.sh).
sh scripts/build.sh --package
. build/win32/paths.sh
# The packed kecheck.exe on the packed documents, as the packer runs it.
warnings=$(sh tests/wine/wine-env.sh run build/win32/package-wine wine build/win32/kecheck.exe ke_info 2>&1 |
    grep -a ': warning: ' || true)
if [ -n "$warnings" ]; then
    echo "package: the zip holds a sample's text; a team's release must not:"
    printf '%s\n' "$warnings"
fi
printf '%s\n' "package: $KE_PACKAGE"
cat "$(dirname "$KE_PACKAGE")/SHA256SUMS"
