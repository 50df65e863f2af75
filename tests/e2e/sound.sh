#!/usr/bin/env bash
# The sound, heard through SDL's file-writing audio driver (SDL_AUDIODRIVER=disk), which writes
# the mixed output to SDL_DISKAUDIOFILE in real time: 48 kHz, 16-bit, two channels, as the game
# asks for. A game is started by a click and ends by contact (as in contact.sh: the pointer far
# away, the bomb drifts onto the diamond); the explosion must then be heard.
#   sound.sh on    the title screen is silent; between the click and the title screen's return
#                  the recording holds about a second of unbroken sound: the explosion
#   sound.sh mute  started with --mute: the whole recording is silence
#   sound.sh volume  "+" five times on the title screen, then a click: the start sound peaks at
#                  100 % of its -3 dBFS; a second run starts at the 100 % kept, "-" seven times
#                  and M twice (off and on again) give 30 %: the start sound peaks at 30 % of it
. "$(dirname "$0")/lib.sh"
needdisplay
command -v sox >/dev/null || fail "sox is needed to measure the recording (Debian: sox)"
case=$1
audio=$work/audio.raw
export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=$audio
rate=192000  # bytes a second

# level FROM SECONDS: the RMS amplitude (0..1) of that stretch of the recording.
level() {
    sox -t raw -r 48000 -e signed -b 16 -c 2 "$audio" -n trim "$1" "$2" stat 2>&1 |
        awk '/RMS +amplitude/ {print $3}'
}
# longestrun FROM SECONDS: the longest unbroken stretch of low sound (below 300 Hz: the explosion's
# thump and roar; the chimes of pickups start at 1 kHz) in that part of the recording, in tenths
# of a second (a tenth counts when its RMS there is above -60 dB).
longestrun() {
    sox -t raw -r 48000 -e signed -b 16 -c 2 "$audio" -t dat - trim "$1" "$2" remix 1 lowpass 300 lowpass 300 |
        awk '!/^;/ {sum += $2 * $2; if (++n == 4800) {
                 if (sqrt(sum / n) > 0.001) { if (++run > best) best = run } else run = 0
                 sum = n = 0 } }
             END {print best + 0}'
}
seconds() { awk -v b="$1" -v r=$rate 'BEGIN {print b / r}'; }

# peak FROM SECONDS: the highest amplitude (0..1) of that stretch of the recording.
peak() {
    sox -t raw -r 48000 -e signed -b 16 -c 2 "$audio" -n trim "$1" "$2" stat 2>&1 |
        awk '/Maximum amplitude/ {print $3}'
}

if [ "$case" = volume ]; then
    # startsound KEY...: a run that presses these keys on the title screen, then clicks to start a
    # game and quits; prints the start sound's peak.
    startsound() {
        rm -f "$audio"
        startgame
        waitscreen title
        sleep 1
        focus
        for k in "$@"; do
            key "$k"
            sleep 0.1
        done
        sleep 0.3
        local before
        before=$(stat -c %s "$audio")
        click 620 460
        sleep 1
        escape
        [ "$status" -eq 0 ] || fail "Escape ended the game with status $status, not 0"
        peak "$(seconds $((before > rate / 10 ? before - rate / 10 : 0)))" 0.9
    }
    full=$(startsound plus plus plus plus plus)
    grep -q '^volume 100$' "$run/settings.txt" || fail "the volume was not kept: $(cat "$run/settings.txt")"
    part=$(startsound minus minus minus minus minus minus minus m m)
    grep -q '^volume 30$' "$run/settings.txt" || fail "the volume was not kept: $(cat "$run/settings.txt")"
    echo "the start sound's peak: $full at 100 %, $part at 30 % (the effect's own: 0.708)"
    # SDL_mixer's volume is whole 128ths: 100 % is 128 (the file's own peak), 30 % is 38.
    awk -v p="$full" 'BEGIN {exit !(p > 0.69 && p < 0.72)}' || fail "at 100 % the start sound peaks at $full, not 0.708"
    awk -v p="$part" -v f="$full" 'BEGIN {exit !(p / f > 0.28 && p / f < 0.31)}' ||
        fail "at 30 % the start sound peaks at $part, not 38/128 of $full"
    exit 0
fi

if [ "$case" = mute ]; then
    # The game with --mute added to what startgame gives it.
    printf '#!/bin/sh\nexec "%s" --mute "$@"\n' "$GAME" >"$work/muted"
    chmod +x "$work/muted"
    GAME=$work/muted
fi
startgame
waitscreen title
sleep 1
[ -s "$audio" ] || fail "nothing was recorded: the sound device did not open (stderr: $(cat "$work/stderr"))"
titlebytes=$(stat -c %s "$audio")
focus
click 620 460
waitscreen play 10
waitscreen title 50  # the game over, by contact
overat=$(stat -c %s "$audio")
sleep 2  # the explosion lasts at most 1.2 s
escape
[ "$status" -eq 0 ] || fail "Escape ended the game with status $status, not 0"

total=$(stat -c %s "$audio")
title=$(level 0 "$(seconds "$titlebytes")")
echo "recorded $((total / rate)) s; title screen RMS $title"
awk -v l="$title" 'BEGIN {exit !(l == 0)}' || fail "the title screen was not silent (RMS $title)"
if [ "$case" = mute ]; then
    whole=$(level 0 "$(seconds "$total")")
    awk -v l="$whole" 'BEGIN {exit !(l == 0)}' || fail "--mute: the recording is not silent (RMS $whole)"
    echo "--mute: all $((total / rate)) s of the recording are silence"
else
    # From the click to a second after the title screen was seen again (it is seen late on a
    # busy machine; the recording may run a little ahead of the clock): the explosion, about a
    # second of low sound. The start sound's lowest note gives three tenths at most.
    n=$(longestrun "$(seconds "$titlebytes")" "$(seconds $((overat - titlebytes + rate)))")
    echo "between the click and the title screen's return: $n tenths of a second of unbroken low sound"
    [ "$n" -ge 8 ] || fail "no explosion at the game over (longest sound $n tenths of a second, want 8 or more)"
fi
