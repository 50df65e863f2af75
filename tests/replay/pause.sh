#!/usr/bin/env bash
# The replay shows the pause: a focus lost in play (key letter F) stops play after that line's
# frame; each line after it prints Z until a line with a click, whose play frame then runs.
# usage: pause.sh REPLAY-COMMAND
set -euo pipefail
script='320 400 - - 0
320 400 - - 1
320 400 - - 0
320 400 - - 0
320 400 F - 0
320 400 - - 0
320 400 - - 0
320 400 - - 1
320 400 - - 0
320 400 E - 0'
got=$("$1" --seed 5 <<<"$script" | cut -c1 | tr -d '\n')
# title, four play frames (the fifth loses the focus), two paused lines, play again, Escape
want=TPPPPZZPPQ
[ "$got" = "$want" ] || { echo "replay screens $got, expected $want"; exit 1; }
# The paused lines ran no step: the frame after the pause is the fifth play frame.
fifth=$("$1" --seed 5 <<<"$script" | sed -n 8p | cut -d' ' -f5)
[ "$fifth" = 5 ] || { echo "the frame after the pause has stage tick $fifth, not 5"; exit 1; }
echo "replay pause: $got"
