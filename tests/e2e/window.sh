#!/usr/bin/env bash
# The window: its exact title, a 640 × 480 drawing area, and a title screen drawn over the
# grey-teal background (not a black or blank window).
. "$(dirname "$0")/lib.sh"
needdisplay
startgame

name=$(xprop -id "$win" WM_NAME | sed -n 's/^WM_NAME([A-Z0-9_]*) = //p')
[ "$name" = '"Mind the Fuse!"' ] || fail "window title is ${name:-missing}, not \"Mind the Fuse!\""

size=$(xwininfo -id "$win" | awk '/^ *Width:/ {w = $2} /^ *Height:/ {h = $2} END {print w "x" h}')
[ "$size" = 640x480 ] || fail "drawing area is $size, not 640x480"

waitscreen title
keepshot title
# The background alone averages about (97, 118, 118); the white text raises that a little.
read -r r g b <<<"$(meancolour 640 480 0 0)"
echo "title screen mean colour: $r $g $b"
if ! { [ "$r" -ge 85 ] && [ "$r" -le 120 ] && [ "$g" -ge 105 ] && [ "$g" -le 140 ] &&
    [ "$b" -ge 105 ] && [ "$b" -le 140 ] && [ $((g - r)) -ge 10 ]; }; then
    fail "title screen mean colour ($r, $g, $b) is not the grey-teal background"
fi
