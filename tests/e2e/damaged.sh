#!/usr/bin/env bash
# A damaged highscores.dat: the game still starts, says so in one line on stderr, keeps the old
# bytes in highscores.dat.bak and writes a fresh default table in their place.
. "$(dirname "$0")/lib.sh"
needdisplay

printf '\016\001\002\003\004\005\006\007\010\011' >"$run/highscores.dat"  # 10 bytes, count 14
cp "$run/highscores.dat" "$work/damaged"
defaulttable >"$work/expected"

startgame
fresh() { [ -f "$run/highscores.dat.bak" ] && cmp -s "$work/expected" "$run/highscores.dat"; }
waitfor 15 fresh || {
    ls -l "$run" >&2
    fail "no highscores.dat.bak beside a fresh default table (count 15, 8000 \"---\" ... 1000 \"---\")"
}
cmp "$work/damaged" "$run/highscores.dat.bak" || fail "highscores.dat.bak does not hold the damaged bytes"

waitscreen title
focus
escape
[ "$status" -eq 0 ] || fail "Escape ended the game with status $status, not 0"
# One line about the table, naming its backup (other lines, such as a missing sound card, are not
# this test's business).
lines=$(grep -c highscores.dat "$work/stderr" || true)
[ "$lines" -eq 1 ] || fail "stderr has $lines lines about highscores.dat, not one"
grep -q "kept it as highscores.dat.bak " "$work/stderr" || fail "stderr does not name highscores.dat.bak"
echo "stderr: $(cat "$work/stderr")"
