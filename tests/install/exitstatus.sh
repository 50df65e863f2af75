#!/usr/bin/env bash
# The exit statuses the manual page promises, on the installed binary: 0 for --help (usage on
# stdout) and --version, 2 with one line on standard error for an unknown option, 1 with a single
# line on standard error when there is no display to open.
#   exitstatus.sh BUILD_DIR DESTDIR      (DESTDIR as install.tree left it)
set -euo pipefail
. "$(dirname "$0")/expected.sh"
game=$2/usr/$(gamesdir "$1")/mindthefuse
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
# No test touches the real home folder.
export HOME=$work/home
unset XDG_DATA_HOME
mkdir "$HOME"

for option in --help --version; do
    status=0
    "$game" "$option" >"$work/out" 2>"$work/err" || status=$?
    [ "$status" -eq 0 ] || fail "$option: exit status $status, not 0"
    [ -s "$work/out" ] && [ ! -s "$work/err" ] || fail "$option: nothing on stdout, or something on stderr"
done
"$game" --help >"$work/out"
grep -q '^usage: mindthefuse' "$work/out" || fail "--help gives no usage line: $(head -n1 "$work/out")"

status=0
"$game" --no-such-option >/dev/null 2>"$work/err" || status=$?
[ "$status" -eq 2 ] || fail "with an unknown option: exit status $status, not 2"
[ "$(wc -l <"$work/err")" -eq 1 ] || fail "with an unknown option: not one line on stderr: $(cat "$work/err")"

# A session without a display server still has a runtime directory (without one, libwayland
# adds a line of its own before the game's message).
mkdir -m 700 "$work/run"
status=0
env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER XDG_RUNTIME_DIR="$work/run" "$game" >/dev/null 2>"$work/err" || status=$?
[ "$status" -eq 1 ] || fail "without a display: exit status $status, not 1"
lines=$(wc -l <"$work/err")
[ "$lines" -eq 1 ] || fail "without a display: $lines lines on stderr, not 1: $(cat "$work/err")"
grep -q '^mindthefuse: ' "$work/err" || fail "without a display: the message does not name the game"
echo "ok: 0 for --help and --version, 2 for an unknown option, 1 without a display ($(cat "$work/err"))"
