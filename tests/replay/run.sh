#!/usr/bin/env bash
# Runs the pinned replay through the given replay command and prints its trace.
# usage: run.sh REPLAY-COMMAND
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$here/scores.dat" "$work/highscores.dat"
"$1" --seed 20261215 --scores "$work/highscores.dat" < "$here/script.txt"
