#!/bin/sh
# A file saved by the program, checked by the srecord tools: srec_info must
# accept it as one block at B600-B7FF, and srec_cat must read back exactly the
# 512 bytes the codeplug held. Usage: srecord_check.sh SREC_SAMPLE WORKDIR
set -eu
sample=$1
cd "$2"
"$sample" sample.cpd sample.bin
info=$(srec_info sample.cpd)
echo "$info"
echo "$info" | grep -q 'Data: *B600 - B7FF'
srec_cat sample.cpd -offset -0xB600 -o back.bin -binary
cmp sample.bin back.bin
