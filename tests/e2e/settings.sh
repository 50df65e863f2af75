#!/usr/bin/env bash
# The settings kept between runs (settings.txt beside the table), with the real game:
#   settings.sh kept     the window opens at the size the file gives; a damaged line and an
#                        unknown one get one line each on stderr; the window resized, M and "-"
#                        are written at quit, the unknown line kept as it was
#   settings.sh options  --scale 1 and --mute win over the file for the run, and the file is left
#                        byte for byte as it was
#   settings.sh refused  a folder where the file should be: one line, the game plays on with its
#                        own settings, and the folder is left alone
. "$(dirname "$0")/lib.sh"
needdisplay
case=$1
file=$run/settings.txt

winsize() { xwininfo -id "$win" | awk '/^ *Width:/ {w = $2} /^ *Height:/ {h = $2} END {print w "x" h}'; }
sized() { [ "$(winsize)" = "$1" ]; }
settingslines() { grep -c 'settings' "$work/stderr" || true; }

case $case in
kept)
    printf 'window 800x600\nvolume 250\nbogus thing\nsound off\n' >"$file"
    startgame
    waitfor 10 sized 800x600 || fail "the window is $(winsize), not the 800x600 the settings give"
    [ "$(settingslines)" -eq 2 ] || fail "not one line for each of the two lines the game cannot take: $(cat "$work/stderr")"
    grep -q 'settings.txt, line 2 "volume 250": volume takes a whole number from 0 to 100 (ignored)' "$work/stderr" ||
        fail "the damaged line is not told: $(cat "$work/stderr")"
    grep -q 'line 3 "bogus thing": no setting of that name (ignored)' "$work/stderr" ||
        fail "the unknown line is not told: $(cat "$work/stderr")"
    sleep 1  # the title screen (in the middle of the window, bars around it)
    focus
    key m      # the sound on
    key minus  # the volume a step down from 50
    xdotool windowsize "$win" 1000 700
    waitfor 10 sized 1000x700 || fail "the window did not take 1000x700 (it is $(winsize))"
    sleep 1
    escape
    [ "$status" -eq 0 ] || fail "Escape ended the game with status $status"
    want=$'window 1000x700\nfullscreen off\nsound on\nvolume 40\nbogus thing'
    got=$(grep -v '^#' "$file")
    [ "$got" = "$want" ] || fail "the settings written are:
$got"
    [ -z "$(find "$run" -name 'settings.txt.tmp-*')" ] || fail "a temporary file stayed behind"
    echo "ok: opened at 800x600, two lines told, 1000x700, the sound on and 40 % kept, the unknown line too"
    ;;
options)
    printf 'window 800x600\nsound on\nvolume 70\n' >"$file"
    cp "$file" "$work/before"
    printf '#!/bin/sh\nexec "%s" --scale 1 --mute "$@"\n' "$GAME" >"$work/withoptions"
    chmod +x "$work/withoptions"
    GAME=$work/withoptions
    startgame
    waitfor 10 sized 640x480 || fail "--scale 1: the window is $(winsize), not 640x480"
    waitscreen title
    sleep 1
    escape
    [ "$status" -eq 0 ] || fail "Escape ended the game with status $status"
    cmp -s "$file" "$work/before" || fail "the options were written into the settings: $(cat "$file")"
    [ ! -s "$work/stderr" ] || ! grep -q settings "$work/stderr" || fail "a line about the settings: $(cat "$work/stderr")"
    echo "ok: --scale 1 and --mute held for the run; the settings file is as it was"
    ;;
refused)
    mkdir "$file"
    startgame
    waitscreen title
    [ "$(settingslines)" -eq 1 ] && grep -q "cannot read the settings in .*settings.txt: it is not a file" "$work/stderr" ||
        fail "not one line about the settings that cannot be read: $(cat "$work/stderr")"
    focus
    key minus
    sleep 1
    escape
    [ "$status" -eq 0 ] || fail "Escape ended the game with status $status"
    [ -d "$file" ] && [ -z "$(ls -A "$file")" ] || fail "the folder in the settings' place was touched"
    [ "$(settingslines)" -eq 1 ] || fail "more lines about the settings: $(cat "$work/stderr")"
    echo "ok: one line, the game played on, the folder left alone"
    ;;
*) fail "unknown case $case" ;;
esac
