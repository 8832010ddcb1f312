#!/bin/sh
# Installs what one layer of the work needs on Debian 12:
#   setup.sh run       building and running the handbook (scripts/run.sh)
#   setup.sh package   that, and what the release zip needs (scripts/package.sh)
#   setup.sh test      everything the tests need (scripts/test.sh), with the
#                      tools that make the Wine 10 root as any user, unless
#                      KE_WINE10=OFF leaves that root out
# Installing packages is the one step that needs root. Run by another user
# with a package missing, it names the packages and the command that
# installs them, and stops. Quick when everything is there.
set -eu
layer=${1:-test}

# Each layer holds the one before it.
RUN_PKGS="cmake make g++-mingw-w64-i686 wine wine32:i386 wine64
fonts-wine fonts-liberation fonts-croscore xvfb xauth nasm dpkg-dev"
PACKAGE_PKGS="$RUN_PKGS python3 bubblewrap diffoscope-minimal unzip"
TEST_PKGS="$PACKAGE_PKGS g++ libgtest-dev libbenchmark-dev clang libclang-rt-14-dev
imagemagick x11-apps"
case ${KE_WINE10:-ON} in [Oo][Ff][Ff] | 0 | [Nn][Oo] | [Ff][Aa][Ll][Ss][Ee]) ;; *) TEST_PKGS="$TEST_PKGS mmdebstrap uidmap" ;; esac

case $layer in
run) pkgs=$RUN_PKGS ;;
package) pkgs=$PACKAGE_PKGS ;;
test) pkgs=$TEST_PKGS ;;
*) sed -n '2,9p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2 ;;
esac

missing=""
for p in $pkgs; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed"; then
        missing="$missing $p"
    fi
done
missing=${missing# }
add_i386=""
dpkg --print-foreign-architectures | grep -qx i386 || add_i386="dpkg --add-architecture i386 && "
install="${add_i386}apt-get update && apt-get install -y --no-install-recommends $missing"

if [ -n "$missing" ] && [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null; then as_root="sudo sh -c \"$install\""; else as_root="su -c \"$install\""; fi
    printf '%s\n' "setup: missing packages for the $layer layer: $missing" >&2
    echo "setup: installing them needs root; this command does it:" >&2
    printf '%s\n' "    $as_root" >&2
    echo "setup: then run this command again" >&2
    exit 1
fi
if [ -n "$missing" ]; then
    export DEBIAN_FRONTEND=noninteractive
    printf '%s\n' "setup: installing$([ -n "$add_i386" ] && echo ' the i386 architecture and'): $missing"
    sh -c "$install"
fi

