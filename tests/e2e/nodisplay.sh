#!/usr/bin/env bash
# With no display the game says so in one line on stderr and ends at once with a failure status,
# rather than running in a window nobody can see; nothing is made on disk (no data folder, no
# table carried over from the working folder).
. "$(dirname "$0")/lib.sh"
defaulttable >"$run/highscores.dat"
status=0
(cd "$run" && exec timeout 10 env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER "$GAME" \
    </dev/null >"$work/stdout" 2>"$work/stderr") || status=$?

[ "$status" -ne 124 ] || fail "the game was still running after 10 s with no display"
[ "$status" -ne 0 ] || fail "the game ended with status 0 with no display"
lines=$(wc -l <"$work/stderr")
[ "$lines" -eq 1 ] || fail "stderr has $lines lines, not one"
grep -qi display "$work/stderr" || fail "stderr does not speak of the display"
[ ! -e "$home/.local" ] || fail "a run with no display made $(find "$home/.local" | tail -n1)"
echo "status $status: $(cat "$work/stderr")"
