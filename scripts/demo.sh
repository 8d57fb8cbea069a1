#!/bin/sh
# Starts the emulated radio on a link in the scratch directory demo/, then the
# utility there in this terminal, talking to it; stops the radio when the
# utility ends. Codeplug files saved in demo/, the radio's memory and the
# configuration stay there from one run to the next.
#   demo.sh [BUILD [RADIO-OPTION]...]   such as: demo.sh build --display-every 2000
# The options after the build directory go to the radio (hx715-radio --help).
set -eu
BUILD=${1:-build}
if [ "$#" -gt 0 ]; then shift; fi
ROOT=$(cd "$(dirname "$0")/.." && pwd)
DEMO="$ROOT/demo"
LINK=hx715-link              # relative to demo/, where the utility runs
CONFIG=K7Q_UTIL.CFG

for program in hx715util hx715-radio; do
    if [ ! -x "$ROOT/$BUILD/$program" ]; then
        echo "demo: $ROOT/$BUILD/$program is missing; build first (make build)" >&2
        exit 1
    fi
done

mkdir -p "$DEMO"
cd "$DEMO"

# The configuration points the utility at the radio's link. A file kept from
# an earlier run is left as it is, unless it names no serial device at all.
if [ ! -f "$CONFIG" ]; then
    cat > "$CONFIG" <<EOF
; Configuration of the HX715 service utility for the demonstration:
; the radio is the emulated one (hx715-radio) on the link below.
serial_device $LINK
EOF
elif ! grep -qi '^serial_device' "$CONFIG"; then
    printf 'serial_device %s\n' "$LINK" >> "$CONFIG"
fi

# A link left behind by a radio that was killed points nowhere; the wait below
# must see the new radio's own.
if [ -L "$LINK" ]; then rm -f "$LINK"; fi

# The radio's messages go to a log, never onto the utility's screen.
"$ROOT/$BUILD/hx715-radio" --link "$LINK" --memory radio-memory.bin "$@" 2> hx715-radio.log &
radio_pid=$!
stop_radio() {
    kill "$radio_pid" 2> /dev/null || true
    wait "$radio_pid" 2> /dev/null || true
}
trap stop_radio EXIT
trap 'exit 130' INT TERM HUP

# Give the radio time to make its link (it is there within milliseconds).
tries=0
while [ ! -L "$LINK" ]; do
    if ! kill -0 "$radio_pid" 2> /dev/null || [ "$tries" -ge 100 ]; then
        echo "demo: the emulated radio did not start:" >&2
        cat hx715-radio.log >&2
        exit 1
    fi
    tries=$((tries + 1))
    sleep 0.1
done

status=0
"$ROOT/$BUILD/hx715util" || status=$?
exit "$status"
