#!/usr/bin/env bash
# Usage: nameentry.sh store|escape|heldkey. A table whose last place holds 0 lets even a score of 0
# in, so the name-entry screen comes first. Typing x y z and Return puts "XYZ" with 0 in the last
# place and leaves the others alone; Escape ends the game with status 0 and leaves the file as it
# was. heldkey: after that first entry, a game played with W held down until the bomb reaches the
# diamond; W is still held (the X server repeating it) for a second of the next name entry, then
# let go, and Return stores the name as it stood: "AAA", no W typed.
. "$(dirname "$0")/lib.sh"
needdisplay

nameentryfirst
cp "$run/highscores.dat" "$work/before"
[ "$(wc -c <"$work/before")" -eq 106 ] || fail "the test's own table is not 106 bytes"

startgame
waitscreen names
keepshot names
echo "name entry: table region white $(whiteshare 160 264 440 96)‰, middle band white $(whiteshare 100 16 270 220)‰"
focus

case $1 in
store)
    key x y z Return
    changed() { ! cmp -s "$work/before" "$run/highscores.dat"; }
    waitfor 15 changed || fail "highscores.dat did not change after x y z Return"
    table "${fourteen[@]}" 0 XYZ >"$work/expected"
    cmp "$work/expected" "$run/highscores.dat" || {
        od -A d -t u1 "$run/highscores.dat" >&2
        fail "highscores.dat does not hold the old 14 places and XYZ with 0 in the last"
    }
    waitscreen title
    escape
    [ "$status" -eq 0 ] || fail "Escape on the title screen ended the game with status $status"
    cmp -s "$work/expected" "$run/highscores.dat" || fail "highscores.dat changed again before the end"
    ;;
heldkey)
    key x y z Return
    waitscreen title 15
    click 620 460  # the pointer far away: the bomb drifts onto the diamond within seconds
    waitscreen play 10
    xdotool keydown w
    held=w
    waitscreen names 60
    sleep 1
    xdotool keyup w
    held=""
    sleep 0.3
    key Return
    waitscreen title 15
    escape
    [ "$status" -eq 0 ] || fail "Escape on the title screen ended the game with status $status"
    # The game's score (a few pickups at most, below NNN's 2500) takes the last place from XYZ.
    last=$(tail -c 3 "$run/highscores.dat")
    [ "$last" = AAA ] || fail "the last place is named '$last', not AAA (the held W typed into the name?)"
    ;;
escape)
    escape
    [ "$status" -eq 0 ] || fail "Escape during name entry ended the game with status $status, not 0"
    cmp "$work/before" "$run/highscores.dat" || fail "Escape during name entry changed highscores.dat"
    ;;
*) fail "unknown case: $1" ;;
esac
