#!/usr/bin/env bash
# Two copies of the game on one table file (--scores highscores.dat in one folder), both at their
# name entries at once: XYZ is entered in the first, then QQQ in the second. Both end in the file,
# and the second copy's title screen comes up with the table it wrote.
# The table's last two places hold -1 and -2, so the score 0 of a fresh start asks for a name in
# both copies and the two entries, both 0, each take a place without pushing out the other.
. "$(dirname "$0")/lib.sh"
needdisplay

places=() score=9000  # the first 13 places: 9000 AAA, 8500 BBB, ... 3000 MMM
for n in AAA BBB CCC DDD EEE FFF GGG HHH III JJJ KKK LLL MMM; do
    places+=("$score" "$n")
    score=$((score - 500))
done
table "${places[@]}" -1 YYY -2 ZZZ >"$run/highscores.dat"

# Each copy has its own output files; the EXIT trap of lib.sh ends the one in pid, this ends both.
pid1="" pid2=""
trap 'rc=$?; for p in $pid1 $pid2; do kill "$p" 2>/dev/null || true; done; (exit $rc); cleanup' EXIT
startcopy() {
    (cd "$run" && exec "$GAME" --scores highscores.dat >"$work/stdout$1" 2>"$work/stderr$1") &
    pid=$!
    waitfor 30 drawn || fail "copy $1: no window with a drawn frame within 30 s"
}
# The windows open in the same place: the one in use is raised, so that its screenshots show it.
use() {
    pid=$1 win=$2
    xdotool windowraise "$win"
    sleep 0.3
}

startcopy 1
pid1=$pid win1=$win
waitscreen names
xdotool windowmove "$win1" 0 0
startcopy 2
pid2=$pid win2=$win
use "$pid2" "$win2"
waitscreen names
[ "$win1" != "$win2" ] || fail "the two copies share one window"
keepshot twocopies-names

use "$pid1" "$win1"
focus
key x y z Return
hasxyz() { table "${places[@]}" 0 XYZ -1 YYY | cmp -s - "$run/highscores.dat"; }
waitfor 15 hasxyz || { od -A d -t d1 "$run/highscores.dat" >&2; fail "the first copy did not save XYZ"; }
waitscreen title

use "$pid2" "$win2"
focus
key q q q Return
table "${places[@]}" 0 XYZ 0 QQQ >"$work/expected"
both() { cmp -s "$work/expected" "$run/highscores.dat"; }
waitfor 15 both || {
    od -A d -t d1 "$run/highscores.dat" >&2
    fail "highscores.dat does not hold both entries: 0 XYZ above 0 QQQ at the end of the table"
}
waitscreen title
keepshot twocopies-title
escape
pid2=""
[ "$status" -eq 0 ] || fail "the second copy ended with status $status"

use "$pid1" "$win1"
focus
escape
pid1=""
[ "$status" -eq 0 ] || fail "the first copy ended with status $status"
cmp -s "$work/expected" "$run/highscores.dat" || fail "highscores.dat changed on the way out"
for n in 1 2; do
    ! grep -i -e "high scores" -e highscores "$work/stderr$n" || fail "copy $n said the above about the table"
done
