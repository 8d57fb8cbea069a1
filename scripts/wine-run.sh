#!/bin/sh
# Runs a Windows program under Wine, quietly and without a display: CMake's
# cross-compiling emulator for the Windows build's tests. The prefix is the
# suite's own (WINEPREFIX, made by scripts/wine-prefix.sh when missing), so
# that every test reuses one booted prefix.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
: "${WINEPREFIX:=$here/../build-windows/wine}"
export WINEPREFIX
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
# Wine's home is the prefix's own (made by wine-prefix.sh), never the user's.
export HOME="$WINEPREFIX-home"
unset DISPLAY WAYLAND_DISPLAY
sh "$here/wine-prefix.sh" "$WINEPREFIX"
exec wine "$@"
