#!/usr/bin/env bash
# A game ends when the bomb touches the collector. With the pointer far away in the bottom-right
# corner the fuse is never relit, and the bomb drifts from (100, 100) to the collector in the
# middle within seconds, long before the fuse (55 s) burns down; then the title screen returns.
. "$(dirname "$0")/lib.sh"
needdisplay
startgame
waitscreen title
focus
click 620 460
waitscreen play 10
keepshot play
waitscreen title 50  # sooner than the fuse could burn down: so by contact
keepshot gameover
escape
[ "$status" -eq 0 ] || fail "Escape after the game ended with status $status, not 0"
