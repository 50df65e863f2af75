#!/usr/bin/env bash
# A real game is recorded and kept with its entry: with a table whose last place holds 0, a game
# left to end by contact asks for a name; after "rec" and Return, replays/ beside the table holds
# the entry's recording and the last game's (the entry at start-up, made before any game, has
# none); the replay tool checks the entry's recording to the
# score the table holds; R on the title screen plays it in the window, Escape comes back to the
# title screen with the game still running; --watch plays the file and ends by itself.
. "$(dirname "$0")/lib.sh"
needdisplay

nameentryfirst

startgame
# A score of 0 earns the last place too, so the name entry comes first at start-up.
waitscreen names
focus
key s t a Return
waitscreen title
click 320 400
waitscreen play 10
# The pointer wanders over the field for a while, pulling the pickups about; then it rests far
# from the bomb until the bomb reaches the diamond.
for xy in "200 300" "400 150" "500 350" "250 200" "600 440"; do
    xdotool mousemove --window "$win" $xy
    sleep 0.3
done
waitscreen names 60
focus
key r e c Return
waitscreen title
keepshot replay-title

entry=$(cd "$run/replays" && ls -- *.mtfr | grep -v '^last\.mtfr$') || fail "no entry's recording in replays/: $(ls "$run/replays" 2>&1)"
[ "$(echo "$entry" | wc -l)" -eq 1 ] || fail "more than one entry's recording: $entry"
[ -f "$run/replays/last.mtfr" ] || fail "no last.mtfr in replays/"
# The score the table holds for REC (place p at bytes 1 + 7 (p - 1): a little-endian score, the name).
tablescore=""
for i in $(seq 0 14); do
    if [ "$(dd if="$run/highscores.dat" bs=1 skip=$((1 + 7 * i + 4)) count=3 2>/dev/null)" = REC ]; then
        tablescore=$(od -A n -t d4 -j $((1 + 7 * i)) -N 4 "$run/highscores.dat" | tr -d ' ')
    fi
done
[ -n "$tablescore" ] || fail "REC is not in the table"
verdict=$("$REPLAY" --verify "$run/replays/$entry") || fail "--verify of the entry's recording said $? ($verdict)"
echo "recording $entry ($(wc -c <"$run/replays/$entry") bytes): $verdict; the table says $tablescore"
case "$verdict" in
"score $tablescore frames "*$'\n'"identity "*) ;;
*) fail "--verify gave '$verdict' for a table score of $tablescore" ;;
esac
verdict=${verdict%%$'\n'*}  # the score line
cp "$run/highscores.dat" "$work/before"

# R plays it in the window; Escape comes back.
key r
waitscreen play 10
keepshot replay-watching
key Escape
waitscreen title 10
running || fail "Escape while watching ended the game"
cmp -s "$work/before" "$run/highscores.dat" || fail "watching changed highscores.dat"
escape
[ "$status" -eq 0 ] || fail "Escape on the title screen ended the game with status $status"

# --watch plays the file in a window of its own and ends when its game ends.
frames=${verdict##* }
(cd "$run" && exec "$GAME" --watch "replays/$entry" >"$work/stdout" 2>"$work/stderr") &
pid=$!
waitfor 30 drawn || fail "--watch showed no window within 30 s"
waitexit $((frames / 60 + 20))
[ "$status" -eq 0 ] || fail "--watch ended with status $status"
