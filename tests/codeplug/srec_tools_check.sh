#!/bin/sh
# Codeplug files written by outside S-record tools, with other record types,
# header, count and end records and line lengths than the program's own, must
# program the radio with exactly the bytes they hold. Each variant of the
# table is made by its tool from one raw codeplug at B600, programmed
# unattended into an emulated radio whose codeplug is all zeros, and the
# radio's memory at B600-B7FF is compared with the raw bytes.
# Usage: srec_tools_check.sh SREC_SAMPLE HX715UTIL HX715_RADIO WORKDIR
set -eu
sample=$1
util=$2
radio=$3
mkdir -p "$4"
cd "$4"
rm -rf srec-tools
mkdir srec-tools
cd srec-tools

# One variant a line: the file's name, the one type its data records must
# have, the length of its longest data record (line end not counted), and
# the tool that makes it from codeplug.bin with its options.
VARIANTS='
SCS1     S1  74 srec_cat
SCS2     S2  76 srec_cat -address-length=3 -execution-start-address 0xB600
SCS3     S3  78 srec_cat -address-length=4 -execution-start-address 0xB600
SCLEN46  S1  42 srec_cat -line-length=46
SCLEN200 S1 196 srec_cat -line-length=200
SCS1MAX  S1 510 srec_cat -address-length=2 -line-length=600
SCS2MAX  S2 512 srec_cat -address-length=3 -line-length=600
SCS3MAX  S3 514 srec_cat -address-length=4 -line-length=600
OCS1     S1  42 objcopy
OCS3     S3  46 objcopy --srec-forceS3
OCLEN100 S1 210 objcopy --srec-len=100
OCS1MAX  S1 514 objcopy --srec-len=255
OCS3MAX  S3 514 objcopy --srec-forceS3 --srec-len=255
'

name=srec_tools_check  # the variant under way, for the messages
radio_pid=""
stop_radio() {
    if [ -n "$radio_pid" ]; then
        kill "$radio_pid" 2>/dev/null || true
        wait "$radio_pid" 2>/dev/null || true
        radio_pid=""
    fi
}
trap stop_radio EXIT

fail() {
    echo "$name: $*" >&2
    [ -f radio.log ] && tail -n 20 radio.log >&2
    exit 1
}

# The tool's file for the variant: NAME.CPD from codeplug.bin.
make_file() {
    tool=$1
    shift
    case $tool in
        srec_cat) srec_cat codeplug.bin -binary -offset 0xB600 "$@" -o "$name.CPD" ;;
        objcopy) objcopy -I binary -O srec --change-addresses 0xB600 "$@" codeplug.bin "$name.CPD" ;;
        *) fail "no such tool: $tool" ;;
    esac
}

# The file holds the variant it should: data records of one type only, the
# longest as long as the table says.
check_file() {
    types=$(grep -o '^S[123]' "$name.CPD" | sort -u | tr -d '\n')
    [ "$types" = "$type" ] || fail "data records $types, not $type"
    got=$(tr -d '\r' <"$name.CPD" | awk '/^S[123]/ { if (length($0) > m) m = length($0) } END { print m + 0 }')
    [ "$got" = "$longest" ] || fail "longest data record $got characters, not $longest"
}

# A radio of its own for the variant, with a codeplug of zeros: programming
# must change every byte the file sets.
start_radio() {
    rm -f link memory.bin radio.log
    head -c 65536 /dev/zero >memory.bin
    "$radio" --link "$PWD/link" --memory memory.bin --pass 2a </dev/null 2>radio.log &
    radio_pid=$!
    tries=0
    while [ ! -L link ]; do
        kill -0 "$radio_pid" 2>/dev/null || fail "the radio did not start"
        tries=$((tries + 1))
        [ "$tries" -le 200 ] || fail "the radio made no link in 20 s"
        sleep 0.1
    done
}

"$sample" ours.cpd codeplug.bin
echo "serial_device $PWD/link" >K7Q_UTIL.CFG
count=0
while read -r name type longest tool options; do
    [ -n "$name" ] || continue
    # shellcheck disable=SC2086  # the options are words of the table
    make_file "$tool" $options
    check_file
    start_radio
    status=0
    "$util" "$name" </dev/null >out.txt 2>err.txt || status=$?
    stop_radio
    if [ "$status" -ne 0 ] || [ "$(cat out.txt)" != "$name.CPD: Radio successfully programmed" ]; then
        fail "exit status $status: $(cat out.txt err.txt)"
    fi
    tail -c +$((0xB600 + 1)) memory.bin | head -c 512 >programmed.bin
    cmp codeplug.bin programmed.bin || fail "the radio's codeplug differs from the file's"
    echo "$name ($tool $options): programmed byte-exact"
    count=$((count + 1))
done <<EOF
$VARIANTS
EOF
echo "$count files of other tools programmed byte-exact"
