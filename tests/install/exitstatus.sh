#!/usr/bin/env bash
# The exit statuses the manual page promises, on the installed binary: 2 when given arguments,
# 1 with a single line on standard error when there is no display to open.
#   exitstatus.sh BUILD_DIR DESTDIR      (DESTDIR as install.tree left it)
set -euo pipefail
. "$(dirname "$0")/expected.sh"
game=$2/usr/$(gamesdir "$1")/mindthefuse
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

status=0
"$game" --help >/dev/null 2>"$work/err" || status=$?
[ "$status" -eq 2 ] || fail "with an argument: exit status $status, not 2"

# A session without a display server still has a runtime directory (without one, libwayland
# adds a line of its own before the game's message).
mkdir -m 700 "$work/run"
status=0
env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER XDG_RUNTIME_DIR="$work/run" "$game" >/dev/null 2>"$work/err" || status=$?
[ "$status" -eq 1 ] || fail "without a display: exit status $status, not 1"
lines=$(wc -l <"$work/err")
[ "$lines" -eq 1 ] || fail "without a display: $lines lines on stderr, not 1: $(cat "$work/err")"
grep -q '^mindthefuse: ' "$work/err" || fail "without a display: the message does not name the game"
echo "ok: 2 with arguments, 1 without a display ($(cat "$work/err"))"
