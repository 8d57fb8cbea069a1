#!/bin/sh
# Makes the Wine prefix PREFIX (a 64-bit one, without a display, Mono and
# Gecko left out) when it is missing, once however many tests ask at a time:
# its first boot takes some twenty seconds, every later use none.
set -eu
prefix=$1
[ -f "$prefix/.hx-ready" ] && exit 0
mkdir -p "$(dirname "$prefix")"
exec 9>"$prefix.lock"
flock 9
if [ ! -f "$prefix/.hx-ready" ]; then
    WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" DISPLAY= \
        wineboot --init >/dev/null 2>&1
    WINEPREFIX=$prefix wineserver -w
    touch "$prefix/.hx-ready"
fi
