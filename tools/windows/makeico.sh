#!/usr/bin/env bash
# Packs PNG icons into one Windows .ico (each image stored as PNG, as Windows Vista and later read):
#   makeico.sh OUT.ico ICON16.png ICON22.png ... (square PNGs, at most 256 pixels)
set -euo pipefail
out=$1
shift
le16() { printf "\\x$(printf %02x $(($1 & 255)))\\x$(printf %02x $(($1 >> 8 & 255)))"; }
le32() { le16 $(($1 & 65535)); le16 $(($1 >> 16)); }
{
    le16 0; le16 1; le16 $#   # reserved, type 1 (icon), count
    offset=$((6 + 16 * $#))
    for png in "$@"; do
        # The width is the big-endian 32-bit number at byte 16 of the PNG.
        w=$(od -An -tu1 -j16 -N4 "$png" | awk '{ print $1 * 16777216 + $2 * 65536 + $3 * 256 + $4 }')
        size=$(stat -c %s "$png")
        b=$((w >= 256 ? 0 : w))
        printf "\\x$(printf %02x $b)\\x$(printf %02x $b)\\x00\\x00"   # width, height, colours, reserved
        le16 1; le16 32; le32 "$size"; le32 "$offset"               # planes, bits, bytes, where
        offset=$((offset + size))
    done
    cat "$@"
} >"$out"
