#!/usr/bin/env bash
# Usage: board.sh placed|later|challenge. The real game sends to the real board
# (mindthefuse-board, BOARD) on 127.0.0.1, a port of its own:
#   placed     a game that enters the table (the table's last place holds 0) is sent, verified
#              and placed first on the board; the outbox is empty again;
#   later      the board is not there yet: the game waits in the outbox (one line on standard
#              error), and the next start, without --board (the settings keep it), sends it once
#              the board is up;
#   challenge  C on the title screen, then a click: the game begins from the day's start and lands
#              on the day's board (it made no entry of the table); a recording with another start,
#              sent with the day's token, is refused from that board.
. "$(dirname "$0")/lib.sh"
needdisplay
[ -x "${BOARD:-}" ] || fail "no board program (BOARD) to send to"

boardpid=""
stopboard() {
    [ -z "$boardpid" ] || { kill "$boardpid" 2>/dev/null; wait "$boardpid" 2>/dev/null || true; }
    boardpid=""
}
trap 'stopboard; cleanup' EXIT
# startboard [PORT]: the board on 127.0.0.1 (port 0: any free one), its data in $work/board; sets url.
startboard() {
    "$BOARD" --listen "127.0.0.1:${1:-0}" --data "$work/board" --verifiers 1 >"$work/board.out" 2>"$work/board.err" &
    boardpid=$!
    waitfor 30 grep -q '^Board: ' "$work/board.out" || fail "the board did not start: $(cat "$work/board.err")"
    url=$(sed -n 's|^Board: \(http://[^/]*\)/$|\1|p' "$work/board.out")
}
api() { curl -sS --max-time 10 "$url$1"; }
# jq-free: a field of the board's JSON.
field() { python3 -c 'import json,sys; d=json.load(sys.stdin)
for k in sys.argv[1].split("."): d = d[int(k)] if isinstance(d, list) else d.get(k)
print(d)' "$1"; }
outboxcount() { find "$run/outbox" -maxdepth 1 -name '*.mtfr' 2>/dev/null | wc -l; }
empty() { [ "$(outboxcount)" -eq 0 ]; }
# startwith ARGS...: startgame with the game's own arguments added.
startwith() {
    (cd "$run" && exec "$GAME" --scores "$scores" "$@" >"$work/stdout" 2>"$work/stderr") &
    pid=$!
    waitfor 30 drawn || fail "no window with a drawn frame within 30 s"
}
# A game lost by contact (the pointer far away), from the title screen.
playone() {
    focus
    click 620 460
    waitscreen play 10
    waitscreen "$1" 50
}
verified() { [ "$(api "/api/v1/submissions/$1" | field state)" = verified ]; }

case $1 in
placed)
    nameentryfirst
    startboard
    startwith --board "$url"
    waitscreen names
    focus
    key x y z Return
    waitscreen title
    playone names
    key k p t Return
    waitscreen title
    waitfor 30 verified 1 || fail "the game was not verified: $(api /api/v1/submissions/1)"
    [ "$(api /api/v1/submissions/1 | field place)" = 1 ] || fail "not placed first: $(api /api/v1/submissions/1)"
    [ "$(api /api/v1/board | field entries.0.name)" = KPT ] || fail "the board: $(api /api/v1/board)"
    [ "$(api /api/v1/board | field total)" = 1 ] || fail "the board holds more than the one game"
    waitfor 10 empty || fail "the outbox still holds $(outboxcount) games"
    escape
    [ "$status" -eq 0 ] || fail "Escape ended the game with status $status"
    ! grep -q 'board' "$work/stderr" || fail "a line about the board: $(cat "$work/stderr")"
    ;;
later)
    nameentryfirst
    port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
    startwith --board "http://127.0.0.1:$port"
    waitscreen names
    focus
    key x y z Return
    waitscreen title
    playone names
    key l a t Return
    waitscreen title
    waitfor 10 grep -q 'cannot be reached' "$work/stderr" || fail "no line that the board cannot be reached"
    [ "$(outboxcount)" -eq 1 ] || fail "the outbox holds $(outboxcount) games, not the one"
    [ "$(grep -c 'board' "$work/stderr")" -eq 1 ] || fail "more than one line: $(cat "$work/stderr")"
    escape
    grep -q "^board http://127.0.0.1:$port\$" "$run/settings.txt" || fail "the board is not kept: $(cat "$run/settings.txt")"
    startboard "$port"
    startgame  # no --board: the one kept
    waitfor 30 empty || fail "the outbox was not sent at the next start: $(cat "$work/stderr")"
    waitfor 30 verified 1 || fail "the game was not verified: $(api /api/v1/submissions/1)"
    [ "$(api /api/v1/board | field entries.0.name)" = LAT ] || fail "the board: $(api /api/v1/board)"
    escape
    ;;
challenge)
    startboard
    startwith --board "$url"
    waitscreen title
    focus
    key c
    sleep 1
    playone title
    today=$(date -u +%F)
    waitfor 30 test "$(api "/api/v1/board?date=$today" | field total)" = 1 ||
        fail "no game on the day's board: $(api "/api/v1/board?date=$today"); $(cat "$work/stderr")"
    id=$(api "/api/v1/board?date=$today" | field entries.0.id)
    [ "$(api "/api/v1/submissions/$id" | field challenge.place)" = 1 ] || fail "$(api "/api/v1/submissions/$id")"
    empty || fail "the outbox still holds $(outboxcount) games"
    escape
    # Another start (a recording of an ordinary game) with the day's token: refused from the board.
    token=$(api /api/v1/challenge | field token)
    other=$(ls "$(dirname "$0")"/../../fuzz/recordings-corpus/game* | head -n1)
    answer=$(curl -sS --max-time 10 -H "Challenge-Token: $token" --data-binary "@$other" -w ' %{http_code}' \
        "$url/api/v1/submissions")
    [ "${answer##* }" = 400 ] || fail "another start was answered ${answer##* }: $answer"
    grep -q "does not begin from the day's start" <<<"$answer" || fail "refused for another reason: $answer"
    [ "$(api "/api/v1/board?date=$today" | field total)" = 1 ] || fail "the day's board took it"
    ;;
*) fail "unknown case: $1" ;;
esac
