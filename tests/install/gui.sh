#!/usr/bin/env bash
# Starts the installed game on the X display from the environment (skips without one), waits
# for its window, checks that the window's WM_CLASS is the StartupWMClass of the menu entry (so
# docks and menus match the running game to its entry and icon), and ends it with Escape, which
# must give exit status 0.
#   gui.sh BUILD_DIR DESTDIR DESKTOP_FILE      (DESTDIR as install.tree left it)
set -euo pipefail
. "$(dirname "$0")/expected.sh"
game=$2/usr/$(gamesdir "$1")/mindthefuse desktop=$3
if [ -z "${DISPLAY:-}" ]; then
    echo "skipped: no DISPLAY"
    exit 77
fi

work=$(mktemp -d)
pid=
cleanup() {
    if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
        kill "$pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

# The game keeps highscores.dat in its working directory: give it a scratch one.
(cd "$work" && exec "$game") 2>"$work/stderr" &
pid=$!

# The game's window is the visible one with its title. SDL may make short-lived windows while
# it starts (a renderer it gives up on takes its window with it): take the window that is still
# there a second after it was found.
findwindow() {
    local w
    w=$(xdotool search --all --onlyvisible --pid "$pid" --name '^Mind the Fuse!$' 2>/dev/null | head -n1) || true
    [ -n "$w" ] || return 1
    sleep 1
    xdotool search --all --onlyvisible --pid "$pid" --name '^Mind the Fuse!$' 2>/dev/null | grep -qx "$w" || return 1
    echo "$w"
}
win=
deadline=$((SECONDS + 90))
while [ "$SECONDS" -lt "$deadline" ]; do
    kill -0 "$pid" 2>/dev/null || fail "the game ended before showing a window: $(cat "$work/stderr")"
    if win=$(findwindow) && wmclass=$(xprop -id "$win" WM_CLASS 2>/dev/null) &&
        xdotool windowfocus --sync "$win" 2>/dev/null; then
        break
    fi
    win=
    sleep 0.1
done
[ -n "$win" ] || fail "no lasting game window within 90 s"

class=$(desktopkey "$desktop" StartupWMClass)
[[ "$wmclass" == *"\"$class\""* ]] || fail "window $wmclass does not carry StartupWMClass=$class"

# The game drops input when its focus changes: let the focus settle before pressing.
sleep 0.5
# A key held for a moment, as a hand presses it.
xdotool keydown Escape
sleep 0.15
xdotool keyup Escape

for _ in $(seq 300); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$pid" 2>/dev/null && fail "the game is still running 30 s after Escape"
status=0
wait "$pid" || status=$?
pid=
[ "$status" -eq 0 ] || fail "exit status $status after Escape (stderr: $(cat "$work/stderr"))"
echo "ok: window $win ($wmclass) closed by Escape with status 0"
