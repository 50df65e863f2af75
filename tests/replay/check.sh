#!/usr/bin/env bash
# The replay of the pinned script must give the pinned trace, line for line.
# usage: check.sh REPLAY-COMMAND
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
out=$(mktemp)
trap 'rm -f "$out"' EXIT
"$here/run.sh" "$1" > "$out"
if ! diff -u "$here/trace.txt" "$out" | head -n 40; then :; fi
cmp -s "$here/trace.txt" "$out" || { echo "the replay no longer gives the pinned trace (tools/pin-replay regenerates it on purpose)"; exit 1; }
echo "replay matches the pinned trace ($(wc -l < "$out") frames)"
