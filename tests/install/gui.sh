#!/usr/bin/env bash
# Starts an installed game on the X display from the environment (skips without one) as a player
# would: HOME a fresh folder, no XDG_DATA_HOME, a working directory of its own. Waits for its
# window, checks that the window's WM_CLASS is the StartupWMClass of the menu entry (so docks and
# menus match the running game to its entry and icon), ends it with Escape, which must give exit
# status 0, and checks that the high-score table is in the player's data folder
# (HOME/.local/share/mindthefuse/) and nothing in the working directory.
#   gui.sh --tree BUILD_DIR DESTDIR DESKTOP_FILE   the game as `cmake --install` put it in DESTDIR
#   gui.sh --game GAME DESKTOP_FILE                that binary (the Debian package's, unpacked)
set -euo pipefail
. "$(dirname "$0")/expected.sh"
case "$1" in
--tree) game=$3/usr/$(gamesdir "$2")/mindthefuse desktop=$4 ;;
--game) game=$2 desktop=$3 ;;
*) fail "usage: gui.sh --tree BUILD_DIR DESTDIR DESKTOP_FILE | --game GAME DESKTOP_FILE" ;;
esac
[ -x "$game" ] || fail "no game at $game"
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

mkdir "$work/home" "$work/run"
(cd "$work/run" && HOME=$work/home && export HOME && unset XDG_DATA_HOME && exec "$game") 2>"$work/stderr" &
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

table=$work/home/.local/share/mindthefuse/highscores.dat
[ -s "$table" ] || fail "no high-score table in $table; HOME holds: $(cd "$work/home" && find . | tr '\n' ' ')"
[ -z "$(ls -A "$work/run")" ] || fail "the working directory holds: $(ls -A "$work/run")"
echo "ok: window $win ($wmclass) closed by Escape with status 0; the table is in ~/.local/share/mindthefuse/"
