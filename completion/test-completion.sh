#!/bin/bash
# The bash completion of both programs, driven as bash drives it: COMP_WORDS
# and COMP_CWORD set, the function that `complete -p` names called, COMPREPLY
# compared. The option lists and fault kinds are checked against the
# programs' own --help.
#   test-completion.sh COMPLETION_DIR BIN_DIR
# COMPLETION_DIR holds the files hx715util and hx715-radio; BIN_DIR the two
# programs whose --help they must match.
set -u
COMPLETIONS=${1:?usage: test-completion.sh COMPLETION_DIR BIN_DIR}
BIN=${2:?usage: test-completion.sh COMPLETION_DIR BIN_DIR}

failures=0
cases=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# shellcheck source=/dev/null
source "$COMPLETIONS/hx715util" || fail "hx715util completion does not load"
# shellcheck source=/dev/null
source "$COMPLETIONS/hx715-radio" || fail "hx715-radio completion does not load"

function_of() {
    local spec
    spec=$(complete -p "$1" 2>/dev/null) || return 1
    [[ $spec =~ -F\ ([^ ]+) ]] && echo "${BASH_REMATCH[1]}"
}

# What completing the last word gives, sorted, one a line.
complete_words() {
    local fn
    fn=$(function_of "$1") || return 1
    COMP_WORDS=("$@")
    COMP_CWORD=$(($# - 1))
    COMP_LINE="$*"
    COMP_POINT=${#COMP_LINE}
    COMPREPLY=()
    "$fn" "$1" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    ((${#COMPREPLY[@]})) && printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort
}

# expect "WANTED (one a line)" WORD...
expect() {
    local wanted=$1 got
    shift
    cases=$((cases + 1))
    got=$(complete_words "$@")
    [[ $got == "$wanted" ]] || fail "$(printf '[%s] ' "$@")gave [${got//$'\n'/, }], wanted [${wanted//$'\n'/, }]"
}

lines() { [[ $# -eq 0 ]] || printf '%s\n' "$@" | LC_ALL=C sort; }

for program in hx715util hx715-radio; do
    cases=$((cases + 1))
    function_of "$program" >/dev/null || fail "no completion registered for $program"
done

# The options each --help lists, against what "-" completes to.
util_help=$("$BIN/hx715util" --help) || fail "hx715util --help failed"
radio_help=$("$BIN/hx715-radio" --help) || fail "hx715-radio --help failed"
mapfile -t util_options < <(sed -nE 's/^  +((-[A-Za-z]), )?(--[a-z-]*).*/\2\n\3/p' <<<"$util_help" | sed '/^$/d')
mapfile -t radio_options < <(sed -nE 's/^  (--[a-z-]+).*/\1/p' <<<"$radio_help")
# The kinds are the lines under "KIND is one of" at the first one's indent.
mapfile -t radio_faults < <(awk '/KIND is one of/ { on = 1; next }
    on && /^  --/ { exit }
    on { match($0, /^ */); if (!indent) indent = RLENGTH; if (RLENGTH == indent) print $1 }' \
    <<<"$radio_help")
((${#util_options[@]} > 10)) || fail "no options found in hx715util --help"
((${#radio_options[@]} > 8)) || fail "no options found in hx715-radio --help"
((${#radio_faults[@]} > 5)) || fail "no fault kinds found in hx715-radio --help"
expect "$(lines "${util_options[@]}")" hx715util -
expect "$(lines "${radio_options[@]}")" hx715-radio --
expect "$(lines "${radio_faults[@]}")" hx715-radio --fault ""

# A directory of codeplugs, other files and a stand-in for /dev.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch" || exit 1
mkdir -p sub/deeper backups dev/serial/by-id dev/pts
touch FLEET1.CPD old2.cpd Mixed.Cpd "with space.CPD" -- -ODD.CPD notes.txt FLEET1.CPD.bak CPD \
    sub/INNER.CPD sub/inner.txt radio-memory.bin
touch dev/ttyS0 dev/ttyS1 dev/ttyUSB0 dev/ttyACM0 dev/serial/by-id/usb-Cable_A1-if00-port0 \
    dev/pts/3 dev/pts/ptmx dev/sda dev/tty dev/null
# The shipped device patterns, rooted in the stand-in.
_hx715util_serial_globs=("${_hx715util_serial_globs[@]/#\/dev/$scratch/dev}")
D=$scratch/dev

codeplugs=$(lines -ODD.CPD FLEET1.CPD Mixed.Cpd backups dev old2.cpd sub "with space.CPD")
# The serial devices: never the pseudo-terminals, nor other devices.
devices=$(lines "$D/ttyS0" "$D/ttyS1" "$D/ttyUSB0" "$D/ttyACM0" \
    "$D/serial/by-id/usb-Cable_A1-if00-port0")

expect "$codeplugs" hx715util ""
expect "$codeplugs" hx715util --read ""
expect "$codeplugs" hx715util -v -b backups ""
expect "FLEET1.CPD" hx715util F
expect "old2.cpd" hx715util -r o
expect "sub/INNER.CPD
sub/deeper" hx715util sub/
expect "-ODD.CPD" hx715util -- -
expect "" hx715util NOTHING
expect "--verify
--version" hx715util --ver
expect "$(lines backups dev sub)" hx715util --backup ""
expect "sub/deeper" hx715util -b sub/
expect "notes.txt" hx715util --trace n
expect "$devices" hx715util --device ""
# The "/dev/" bash puts in for them goes on giving the devices alone.
expect "$devices" hx715util --device "$D/"
expect "$(lines "$D/ttyS0" "$D/ttyS1" "$D/ttyUSB0" "$D/ttyACM0")" hx715util --device "$D/tty"
expect "$D/ttyUSB0" hx715util -d "$D/ttyU"
expect "$D/serial/by-id/usb-Cable_A1-if00-port0" hx715util --device "$D/s"
# A path that no device begins with is typed as a path: its files.
expect "$(lines "$D/pts/3" "$D/pts/ptmx")" hx715util --device "$D/pts/"
expect "$D/null" hx715util --device "$D/n"
expect "sub/INNER.CPD
sub/deeper
sub/inner.txt" hx715util --device sub/
expect "radio-memory.bin" hx715util --device radio-m
# A machine without serial devices: the files here.
shipped_globs=("${_hx715util_serial_globs[@]}")
_hx715util_serial_globs=("$scratch/none/tty*")
cd sub || exit 1
expect "$(lines INNER.CPD deeper inner.txt)" hx715util --device ""
cd "$scratch" || exit 1
_hx715util_serial_globs=("${shipped_globs[@]}")
# --device=PATH, "=" a word of its own and not.
expect "$devices" hx715util --device =
expect "$D/ttyACM0" hx715util --device = "$D/ttyA"
expect "--device=$D/ttyACM0" hx715util "--device=$D/ttyA"
expect "--backup=sub/deeper" hx715util --backup=sub/d
expect "" hx715util --send-ahead ""
expect "" hx715util --adapter-latency ""

expect "9600" hx715-radio --baud 9
expect "$(lines 300 600 1200 9600)" hx715-radio --baud ""
expect "$(lines no-echo no-reply)" hx715-radio --fault no-
expect "" hx715-radio --fault no-reply :
expect "" hx715-radio --fault no-reply : 3 :
expect "radio-memory.bin" hx715-radio --link /tmp/radio --memory radio-
expect "sub/INNER.CPD
sub/deeper
sub/inner.txt" hx715-radio --link sub/
expect "" hx715-radio --latency ""
expect "--display-every" hx715-radio --link /tmp/radio --dis
expect "--version" hx715-radio --link /tmp/radio --vers

if ((failures)); then
    echo "completion: $failures of $cases cases failed" >&2
    exit 1
fi
echo "completion: $cases cases passed"
