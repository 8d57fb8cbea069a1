#!/bin/sh
# Installs the Debian packages the build, the tests and the demo need, when
# any of them is missing. Safe to run again: it does nothing when all are there.
# With an argument also what one job needs: "fuzz" clang and its libFuzzer
# (make fuzz), "package" what makes the Debian package (make package:
# dpkg-shlibdeps, and file, which CPack runs to find the programs in it),
# "package-check" that and lintian (make check), "windows" the MinGW-w64
# cross compiler (posix threads), Wine to run its tests, NSIS for the
# installer and googletest's sources to build the tests with (make windows).
set -eu

PACKAGES="cmake make g++ pkg-config libncurses-dev nettle-dev libgtest-dev libgmock-dev \
python3 python3-pexpect python3-pyte srecord tmux"
case "${1:-}" in
    fuzz) PACKAGES="$PACKAGES clang libclang-rt-dev" ;;
    package) PACKAGES="$PACKAGES dpkg-dev file" ;;
    package-check) PACKAGES="$PACKAGES dpkg-dev file lintian" ;;
    windows) PACKAGES="$PACKAGES g++-mingw-w64-x86-64-posix wine wine64 nsis googletest" ;;
esac

missing=""
for pkg in $PACKAGES; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $pkg"
    fi
done

[ -z "$missing" ] && exit 0

echo "Installing missing packages:$missing"
if [ "$(id -u)" -eq 0 ]; then
    SUDO=""
elif command -v sudo >/dev/null 2>&1; then
    SUDO="sudo"
else
    echo "Missing packages:$missing; run this as root to install them." >&2
    exit 1
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
# shellcheck disable=SC2086
$SUDO apt-get install -y -qq --no-install-recommends $missing
