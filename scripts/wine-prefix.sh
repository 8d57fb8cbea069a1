#!/bin/sh
# Makes the Wine prefix PREFIX (a 64-bit one, without a display, Mono and
# Gecko left out) when it is missing, once however many tests ask at a time:
# its first boot takes some twenty seconds, every later use none. Wine's home
# is PREFIX-home and its menu builder is off, so that nothing of Wine's lands
# in the home directory of whoever runs the tests.
set -eu
prefix=$1
[ -f "$prefix/.hx-ready" ] && exit 0
mkdir -p "$(dirname "$prefix")"
exec 9>"$prefix.lock"
flock 9
if [ ! -f "$prefix/.hx-ready" ]; then
    mkdir -p "$prefix-home"
    HOME=$prefix-home WINEPREFIX=$prefix WINEDEBUG=-all \
        WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d" DISPLAY= \
        wineboot --init >/dev/null 2>&1
    HOME=$prefix-home WINEPREFIX=$prefix wineserver -w
    touch "$prefix/.hx-ready"
fi
