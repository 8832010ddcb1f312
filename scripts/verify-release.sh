#!/bin/sh
# Rebuilds a release zip from what its BUILDINFO names, and compares:
#   verify-release.sh ZIP [REPOSITORY]
# In a fresh clone of the commit that BUILDINFO names (from REPOSITORY, by
# default this checkout's), scripts/package.sh builds the zip again with the
# decoder version it names (kept in the shared cache, or fetched; where
# neither can be, with the newest that can, and says so). Then each entry is
# compared with the zip's. Prints "same" when all are; otherwise each entry
# that differs, and which of BUILDINFO's recorded versions differ on this
# machine. Exit status: 0 same, 1 different, 2 not rebuilt.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
die() { echo "verify-release: $*" >&2; exit 2; }
[ $# -ge 1 ] && [ $# -le 2 ] || { sed -n '2,10p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2; }
[ -f "$1" ] || die "no zip at $1"
zip=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
repo=${2:-$here}
python=/usr/bin/python3
[ -x "$python" ] || python=python3

work=$(mktemp -d "${TMPDIR:-/tmp}/ke-verify.XXXXXX") || exit 1
trap 'rm -rf "${work:?}"' EXIT
trap 'exit 130' INT TERM HUP

# What the zip says it was built from.
"$python" - "$zip" >"$work/BUILDINFO" <<'EOF' || die "$zip has no BUILDINFO: it names nothing to rebuild from"
import sys, zipfile
text = zipfile.ZipFile(sys.argv[1]).read("BUILDINFO").decode("utf-8-sig")
sys.stdout.write(text.replace("\r\n", "\n"))
EOF
commit=$(sed -n 's/^commit: \([0-9a-f]\{40\}\)$/\1/p' "$work/BUILDINFO")
version=$(sed -n 's/^libjpeg-turbo: //p' "$work/BUILDINFO")
[ -n "$commit" ] || die "BUILDINFO names no commit: $(grep '^commit:' "$work/BUILDINFO" || echo none)"
[ -n "$version" ] || die "BUILDINFO names no decoder version"
grep -qx 'tree: clean' "$work/BUILDINFO" ||
    echo "verify-release: the zip was built from a tree that differed from its commit" >&2

# A fresh clone of that commit; it shares the objects of REPOSITORY, which
# must hold the commit.
echo "verify-release: building $commit with libjpeg-turbo $version in $work/clone" >&2
git clone -q --shared --no-checkout "$repo" "$work/clone" || die "cannot clone $repo"
git -C "$work/clone" checkout -q --detach "$commit" 2>/dev/null ||
    die "commit $commit is not in $repo (fetch it there, or name a repository that has it)"
clone=$work/clone
if ! KE_JPEG_VERSION=$version sh "$clone/scripts/libjpeg-turbo.sh" >/dev/null 2>"$work/decoder.log"; then
    cat "$work/decoder.log" >&2
    echo "verify-release: libjpeg-turbo $version cannot be had here; building with the newest that can" >&2
    version=""
fi
# A sample's text that the release let in when told, let in again.
told=
if grep -q "^documents: .*packed as told" "$work/BUILDINFO"; then told=--samples; fi
if ! KE_JPEG_VERSION=$version sh "$clone/scripts/package.sh" $told >"$work/package.log" 2>&1; then
    tail -n 30 "$work/package.log" >&2
    die "the build in $clone failed"
fi
rebuilt=$(sed -n "s/^KE_PACKAGE='\(.*\)'$/\1/p" "$clone/build/win32/paths.sh")
[ -f "$rebuilt" ] || die "the build left no zip"

"$python" - "$zip" "$rebuilt" <<'EOF'
import sys, zipfile

given, made = (zipfile.ZipFile(p) for p in sys.argv[1:3])


def recorded(z):
    """BUILDINFO's recorded versions: {what: version}."""
    found = {}
    if "BUILDINFO" not in z.namelist():
        return found
    for line in z.read("BUILDINFO").decode("utf-8-sig").replace("\r\n", "\n").splitlines():
        key, sep, value = line.partition(": ")
        if not sep:
            continue
        if key == "package":
            name, _, rest = value.partition(" ")
            found[name] = rest.rsplit(" (", 1)[0]
        elif key in ("libjpeg-turbo", "libjpeg-turbo source", "tree"):
            found[key] = value
    return found


differ = []
names = [i.filename for i in given.infolist()]
others = [i.filename for i in made.infolist()]
for name in names + [n for n in others if n not in names]:
    if name not in others:
        differ.append((name, "is not in the rebuilt zip"))
    elif name not in names:
        differ.append((name, "is in the rebuilt zip only"))
    else:
        a, b = given.getinfo(name), made.getinfo(name)
        if given.read(name) != made.read(name):
            differ.append((name, "its bytes differ"))
        elif (a.date_time, a.create_system, a.external_attr) != (b.date_time, b.create_system, b.external_attr):
            differ.append((name, "its time stamp or permissions differ"))
        elif (a.compress_type, a.compress_size, a.CRC) != (b.compress_type, b.compress_size, b.CRC):
            differ.append((name, "the same bytes, compressed differently"))
if not differ and [n for n in names if n in others] != [n for n in others if n in names]:
    differ.append(("(all)", "the entries are in another order"))
if not differ and open(sys.argv[1], "rb").read() != open(sys.argv[2], "rb").read():
    differ.append(("(all)", "the same entries, but the zip's own bytes differ"))
if not differ:
    print("same")
    sys.exit(0)

was, now = recorded(given), recorded(made)
versions = [f"{key} {value} (here {now.get(key, 'none')})" for key, value in was.items() if now.get(key) != value]
versions += [f"{key}: none recorded (here {value})" for key, value in now.items() if key not in was]
for name, why in differ:
    print(f"{name}: {why}")
    if versions:
        print("  of BUILDINFO's recorded versions, these differ here: " + "; ".join(versions))
    else:
        print("  none of BUILDINFO's recorded versions differs here")
sys.exit(1)
EOF
