#!/usr/bin/env bash
# The replay of the pinned script must give the pinned trace, line for line; with --gains, the
# gains replay must give gains-trace.txt.
# usage: check.sh REPLAY-COMMAND [--gains]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
pinned="$here/trace.txt"
[ "${2:-}" = --gains ] && pinned="$here/gains-trace.txt"
out=$(mktemp)
trap 'rm -f "$out"' EXIT
"$here/run.sh" "$1" ${2:-} > "$out"
if ! diff -u "$pinned" "$out" | head -n 40; then :; fi
cmp -s "$pinned" "$out" || { echo "the replay no longer gives the pinned $(basename "$pinned") (tools/pin-replay regenerates it on purpose)"; exit 1; }
echo "replay matches the pinned $(basename "$pinned") ($(wc -l < "$out") frames)"
