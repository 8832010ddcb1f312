#!/bin/sh
# Rebuilds a release zip from what its BUILDINFO names, and compares:
#   verify-release.sh ZIP [REPOSITORY]
# In a fresh clone of the commit that BUILDINFO names (from REPOSITORY, by
# default this checkout's), scripts/package.sh builds the zip again with the
# decoder version it names (kept in the shared cache, or fetched; where
# neither can be, with the newest that can, and says so). Prints "same" when
# the two zips are the same byte for byte; otherwise diffoscope's first lines
# for each entry that differs (BUILDINFO's say which recorded versions differ
# on this machine).
# Exit status: 0 same, 1 different, 2 not rebuilt.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/scripts/cache.sh"
die() { printf 'verify-release: %s\n' "$*" >&2; exit 2; }
[ $# -ge 1 ] && [ $# -le 2 ] || { sed -n '2,11p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2; }
[ -f "$1" ] || die "no zip at $1"
zip=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
repo=${2:-$here}
command -v diffoscope >/dev/null && command -v zipinfo >/dev/null ||
    die "diffoscope or zipinfo is missing: Debian's diffoscope-minimal and unzip install them (scripts/setup.sh package)"

# A folder of this run's in the build folder; a killed run's, the next sweeps.
ke_sweep "$here/build/verify-release/run"
ke_private 5 "$here/build/verify-release/run" || die "cannot make a folder in $here/build/verify-release"
work=$ke_new
trap 'ke_remove "$work"' EXIT
trap 'exit 130' INT TERM HUP

# What the zip says it was built from.
unzip -p "$zip" BUILDINFO >"$work/raw" 2>/dev/null || die "$zip has no BUILDINFO: it names nothing to rebuild from"
sed '1s/^\xef\xbb\xbf//; s/\r$//' "$work/raw" >"$work/BUILDINFO"
commit=$(sed -n 's/^commit: \([0-9a-f]\{40\}\)$/\1/p' "$work/BUILDINFO")
version=$(sed -n 's/^libjpeg-turbo: //p' "$work/BUILDINFO")
[ -n "$commit" ] || die "BUILDINFO names no commit: $(grep -a '^commit:' "$work/BUILDINFO" || echo none)"
[ -n "$version" ] || die "BUILDINFO names no decoder version"
grep -aqx 'tree: clean' "$work/BUILDINFO" ||
    echo "verify-release: the zip was built from a tree that differed from its commit" >&2

# A fresh clone of that commit; it shares the objects of REPOSITORY, which
# must hold the commit.
printf 'verify-release: building %s with libjpeg-turbo %s in %s\n' "$commit" "$version" "$work/clone" >&2
git clone -q --shared --no-checkout "$repo" "$work/clone" || die "cannot clone $repo"
git -C "$work/clone" checkout -q --detach "$commit" 2>/dev/null ||
    die "commit $commit is not in $repo (fetch it there, or name a repository that has it)"
clone=$work/clone
if ! KE_JPEG_VERSION=$version sh "$clone/scripts/libjpeg-turbo.sh" >/dev/null 2>"$work/decoder.log"; then
    cat "$work/decoder.log" >&2
    printf '%s\n' "verify-release: libjpeg-turbo $version cannot be had here; building with the newest that can" >&2
    version=""
fi
# A sample's text that the release let in when told, let in again.
told=
if grep -aq "^documents: .*packed as told" "$work/BUILDINFO"; then told=--samples; fi
if ! KE_JPEG_VERSION=$version sh "$clone/scripts/package.sh" $told >"$work/package.log" 2>&1; then
    tail -n 30 "$work/package.log" >&2
    die "the build in $clone failed"
fi
rebuilt=$(sed -n "s/^KE_PACKAGE='\(.*\)'$/\1/p" "$clone/build/win32/paths.sh")
[ -f "$rebuilt" ] || die "the build left no zip"

if cmp -s "$zip" "$rebuilt"; then
    echo same
    exit 0
fi
# Only the lines that differ, and the first few of each entry's: an
# executable's hex dump would run to thousands.
diffoscope --diff-context 0 "$zip" "$rebuilt" 2>&1 |
    awk 'function more() { if (n > 10) print "│ ... and " n - 10 " more" }
         /^(├── |--- |\+\+\+ )/ { more(); n = 0; print; next } ++n <= 10 { print } END { more() }'
exit 1
