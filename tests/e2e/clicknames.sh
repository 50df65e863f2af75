#!/usr/bin/env bash
# Clicks during the name entry (the one that gives the window the focus, or a player in a hurry)
# do not start a game: after three clicks and Return, the title screen with the new table stays up
# until a click made on it, and that click starts the game.
. "$(dirname "$0")/lib.sh"
needdisplay

nameentryfirst  # the name entry comes first

startgame
waitscreen names
focus
for i in 1 2 3; do
    click 320 400
    sleep 0.1
done
sleep 0.3
key Return
waitscreen title
# A counted click would have left the title screen in its first frame; look twice over 1.5 s.
for wait in 1 0.5; do
    sleep "$wait"
    shot
    [ "$(screen)" = title ] || fail "the title screen gave way without a click on it (now: $(screen))"
done
keepshot clicknames-title
click 320 240
waitscreen play
escape
[ "$status" -eq 0 ] || fail "Escape ended the game with status $status"
