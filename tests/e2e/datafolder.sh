#!/usr/bin/env bash
# Usage: datafolder.sh fresh|carry|nohome. The game started without --scores, HOME a temporary
# folder and no XDG_DATA_HOME:
#   fresh   the table appears in HOME/.local/share/mindthefuse/ (made private, mode 700) and
#           nothing in the working directory;
#   carry   a highscores.dat in the working directory is copied there byte for byte, shown on the
#           title screen, and left as it was;
#   nohome  with HOME unset the game says so in one line, plays on and writes no file anywhere.
. "$(dirname "$0")/lib.sh"
needdisplay
scores=""
table=$datafolder/highscores.dat

case $1 in
fresh)
    defaulttable >"$work/expected"
    startgame
    written() { cmp -s "$work/expected" "$table"; }
    waitfor 15 written || fail "no default table in $table"
    [ "$(stat -c %a "$datafolder")" = 700 ] || fail "$datafolder has mode $(stat -c %a "$datafolder"), not 700"
    [ "$(stat -c %a "$home/.local")" = 700 ] || fail "$home/.local has mode $(stat -c %a "$home/.local"), not 700"
    [ -z "$(ls -A "$run")" ] || fail "the working directory holds: $(ls -A "$run")"
    waitscreen title
    ;;
carry)
    table 9900 OLD 9800 OLD 9700 OLD 9600 OLD 9500 OLD 9400 OLD 9300 OLD 9200 OLD 9100 OLD 9000 OLD \
        8900 OLD 8800 OLD 8700 OLD 8600 OLD 8500 OLD >"$run/highscores.dat"
    cp "$run/highscores.dat" "$work/before"
    startgame
    waitscreen title
    cmp "$work/before" "$table" || fail "$table does not hold the working directory's table"
    cmp "$work/before" "$run/highscores.dat" || fail "the working directory's highscores.dat changed"
    [ "$(ls -A "$run")" = highscores.dat ] || fail "the working directory holds: $(ls -A "$run")"
    grep -q "copied the high scores from highscores.dat to $table" "$work/stderr" ||
        fail "stderr does not say the table was copied: $(cat "$work/stderr")"
    ;;
nohome)
    unset HOME
    startgame
    waitscreen title
    focus
    click 320 470
    waitscreen play 10
    grep -q "no data folder for the high scores: HOME is not set" "$work/stderr" ||
        fail "stderr does not say there is no data folder: $(cat "$work/stderr")"
    [ -z "$(ls -A "$run")" ] || fail "the working directory holds: $(ls -A "$run")"
    [ -z "$(ls -A "$home")" ] || fail "the temporary home folder holds: $(ls -A "$home")"
    ;;
*) fail "unknown case: $1" ;;
esac

focus
escape
[ "$status" -eq 0 ] || fail "Escape ended the game with status $status, not 0"
# Lines about the table (other lines, such as one about a missing sound card, are not counted).
lines=$(grep -ci 'high scores\|highscores' "$work/stderr" || true)
case $1 in
carry | nohome) [ "$lines" -eq 1 ] || fail "stderr has $lines lines about the table, not one: $(cat "$work/stderr")" ;;
fresh) [ "$lines" -eq 0 ] || fail "stderr speaks of the table: $(cat "$work/stderr")" ;;
esac
echo "$1: $(ls -A "$datafolder" 2>/dev/null | tr '\n' ' ')stderr: $(cat "$work/stderr")"
