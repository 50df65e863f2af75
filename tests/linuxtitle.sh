#!/usr/bin/env bash
# Usage: linuxtitle.sh LINUX_BUILD_DIR OUT.png
# The Linux build's title screen on a new default table, drawn by SDL's software renderer at 1x,
# as a screenshot of its window on the X server in DISPLAY: what the Windows and browser builds
# are held against. Exits non-zero when no window showed.
set -uo pipefail
linux=$1 out=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$work" && SDL_RENDER_DRIVER=software SDL_AUDIODRIVER=dummy exec "$linux/mindthefuse" --scale 1 --scores fresh.dat >/dev/null 2>&1) &
pid=$!
win=
for _ in $(seq 300); do
    win=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | tail -n1) || true
    [ -n "$win" ] && break
    sleep 0.1
done
sleep 1.5
[ -n "$win" ] && import -window "$win" "$out" 2>/dev/null
kill "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
[ -s "$out" ]
