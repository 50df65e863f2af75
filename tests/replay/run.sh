#!/usr/bin/env bash
# Runs the pinned replay through the given replay command and prints its trace; with --gains,
# the pinned gains replay (gains-script.txt) and its trace with every gain.
# usage: run.sh REPLAY-COMMAND [--gains]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$here/scores.dat" "$work/highscores.dat"
if [ "${2:-}" = --gains ]; then
    "$1" --seed 20261215 --gains --scores "$work/highscores.dat" < "$here/gains-script.txt"
else
    "$1" --seed 20261215 --scores "$work/highscores.dat" < "$here/script.txt"
fi
