#!/usr/bin/env bash
# Usage: quitsafe.sh CASE. The game as a process meets what a desktop and a player's shell can
# give it, and neither hangs, dies nor loses an entry:
#   stderrclosed  started with standard error closed: the title shows and Escape ends it with 0
#   sizelimit     a file-size limit its messages and its table go past: it plays on, Escape, 0
#   silentsound   a sound server that accepts and never answers: Escape ends it within a second
#   saveatquit    an entry whose save waits for another copy's lock: the title screen says so
#                 in the window; SIGTERM, the lock let go a second later: saved, status 0
#   unsaved       the lock held all along: SIGHUP ends it with one line naming the entry, not 0
#   brokenpipe    as saveatquit, with standard error a pipe whose reader has gone: the line about
#                 the wait is lost, the game is not (status 0, the entry saved)
. "$(dirname "$0")/lib.sh"
needdisplay
case=$1

# Holds the table's lock, as another copy of the game saving would, until the file "$work/letgo"
# appears (or the test's folder goes).
holdlock() {
    : >"$run/highscores.dat.lock"
    flock "$run/highscores.dat.lock" sh -c "touch '$work/held'; while [ -d '$work' ] && [ ! -e '$work/letgo' ]; do sleep 0.1; done" &
    locker=$!
    waitfor 5 test -e "$work/held" || fail "could not take the lock"
}

# Per mille of white in the picture's top right, where the notice of an unsaved entry stands.
noticewhite() { whiteshare 312 24 320 36; }

case $case in
stderrclosed)
    (cd "$run" && exec "$GAME" --scores "$scores" >"$work/stdout" 2>&-) &
    pid=$!
    waitfor 30 drawn || fail "no window with a drawn frame within 30 s"
    waitscreen title
    focus
    escape
    [ "$status" -eq 0 ] || fail "Escape ended the game with status $status"
    ;;
sizelimit)
    # The message file is past the limit already; the table (106 bytes) goes past it too.
    head -c 200 /dev/zero | tr '\0' x >"$work/stderr"
    (cd "$run" && SDL_AUDIODRIVER=dummy exec prlimit --fsize=100 "$GAME" --scores "$scores" \
        >"$work/stdout" 2>>"$work/stderr") &
    pid=$!
    waitfor 30 drawn || fail "no window with a drawn frame within 30 s"
    waitscreen title
    focus
    click 320 470
    waitscreen play 10
    escape
    [ "$status" -eq 0 ] || fail "Escape ended the game with status $status (153 is the file-size signal)"
    ;;
silentsound)
    "$SILENT" "$work/sound.sock" &
    server=$!
    trap 'kill $server 2>/dev/null || true; cleanup' EXIT
    waitfor 5 test -S "$work/sound.sock" || fail "the silent sound server did not start"
    (cd "$run" && SDL_AUDIODRIVER=pulseaudio PULSE_SERVER="unix:$work/sound.sock" exec "$GAME" \
        --scores "$scores" >"$work/stdout" 2>"$work/stderr") &
    pid=$!
    waitfor 30 drawn || fail "no window with a drawn frame within 30 s"
    waitscreen title
    focus
    start=$(date +%s%N)
    xdotool keydown Escape
    held=Escape
    waitexit 10
    took=$((($(date +%s%N) - start) / 1000000))
    xdotool keyup Escape
    held=""
    echo "quit took $took ms"
    [ "$status" -eq 0 ] || fail "Escape ended the game with status $status"
    [ "$took" -lt 1000 ] || fail "quitting took $took ms with a sound server that never answers"
    ;;
saveatquit | unsaved | brokenpipe)
    nameentryfirst
    holdlock
    trap 'touch "$work/letgo"; cleanup' EXIT
    if [ "$case" = brokenpipe ]; then
        # The reader of standard error ends at once; the game's first line meets a closed pipe.
        (cd "$run" && exec "$GAME" --scores "$scores" >"$work/stdout" 2> >(exec true)) &
        pid=$!
        waitfor 30 drawn || fail "no window with a drawn frame within 30 s"
    else
        startgame
    fi
    waitscreen names
    focus
    key x y z Return
    # The save waits 2 s for the lock, then the title screen shows, with the notice.
    waitscreen title 15
    sleep 0.3
    shot
    keepshot notsaved
    [ "$(noticewhite)" -gt 20 ] || fail "the title screen does not say that the entry waits (white $(noticewhite)‰)"
    if [ "$case" != unsaved ]; then
        kill -TERM "$pid"
        sleep 1
        touch "$work/letgo"
        waitexit 15
        [ "$status" -eq 0 ] || fail "SIGTERM with the save done ended the game with status $status"
        grep -q XYZ "$run/highscores.dat" || fail "the entry XYZ was not saved at quit"
    else
        kill -HUP "$pid"
        waitexit 15
        touch "$work/letgo"
        [ "$status" -ne 0 ] || fail "the game ended with status 0 though the entry could not be saved"
        last=$(tail -n1 "$work/stderr")
        echo "last line: $last"
        case $last in
        *XYZ*" 0 "*"place 15"*lock*) ;;
        *) fail "the last line does not name the entry (XYZ, 0, place 15) and why: $last" ;;
        esac
        ! grep -q XYZ "$run/highscores.dat" || fail "the file holds XYZ though the lock was held"
    fi
    ;;
*) fail "unknown case: $case" ;;
esac
