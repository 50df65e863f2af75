#!/usr/bin/env bash
# Usage: quit.sh escape|close title|play. Escape, or the window's close button, ends the game
# with exit status 0, on the title screen and during play.
. "$(dirname "$0")/lib.sh"
how=$1 where=$2
needdisplay
startgame
waitscreen title
focus
if [ "$where" = play ]; then
    click 320 470
    waitscreen play 10
    keepshot play
fi

case $how in
escape) escape ;;
close) closebutton; waitexit ;;
*) fail "unknown way to quit: $how" ;;
esac
[ "$status" -eq 0 ] || fail "$how on the $where screen ended the game with status $status, not 0"
