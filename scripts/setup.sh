#!/bin/sh
# Installs what the build and the tests need on Debian 12, and makes the
# Debian 13 root with Wine 10 for the tests under a second Wine. Run as root.
# Idempotent: when everything is present it only checks and returns.
set -eu

PKGS="cmake make g++ g++-mingw-w64-i686 wine wine32:i386 wine64 xvfb xauth
fonts-wine fonts-liberation fonts-croscore libstb-dev libgtest-dev libbenchmark-dev
clang libclang-rt-14-dev imagemagick x11-apps debootstrap nasm dpkg-dev"

missing=""
for p in $PKGS; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed"; then
        missing="$missing $p"
    fi
done
wine10_root="$(dirname "$0")/wine10-root.sh"
if [ -z "$missing" ]; then sh "$(dirname "$0")/libjpeg-turbo.sh"; exec sh "$wine10_root" create; fi

if [ "$(id -u)" -ne 0 ]; then
    echo "setup: missing packages:$missing (run this script as root)" >&2
    exit 1
fi

export DEBIAN_FRONTEND=noninteractive
if ! dpkg --print-foreign-architectures | grep -qx i386; then
    dpkg --add-architecture i386
fi
apt-get update -q
apt-get install -y -q --no-install-recommends $missing
sh "$(dirname "$0")/libjpeg-turbo.sh"
exec sh "$wine10_root" create
