#!/usr/bin/env bash
# The built game's command-line manners: --help and --version print on stdout and end with status
# 0; a missing value or an unknown option gives one line on stderr (the reason and the usage) and
# status 2. None of them opens a window or makes the data folder.
#   cli.sh GAME
set -euo pipefail
game=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home  # no test touches the real home folder
unset XDG_DATA_HOME
mkdir "$HOME"
cd "$work"
fail() { echo "FAIL: $*" >&2; exit 1; }

# run STATUS ARG...: runs the game with no display (a run that went on to open a window would
# end with status 1) and checks its status.
run() {
    local want=$1 status=0
    shift
    env -u DISPLAY -u WAYLAND_DISPLAY "$game" "$@" >"$work/out" 2>"$work/err" </dev/null || status=$?
    [ "$status" -eq "$want" ] || fail "$*: status $status, not $want (stderr: $(cat "$work/err"))"
}

run 0 --help
[ ! -s "$work/err" ] || fail "--help wrote to stderr: $(cat "$work/err")"
head -n1 "$work/out" | grep -q '^usage: mindthefuse ' || fail "--help does not start with the usage line"
for option in --scores --watch --scale --fullscreen --mute --version; do
    grep -q -- "^  $option" "$work/out" || fail "--help does not describe $option"
done

run 0 --version
[ "$(wc -l <"$work/out")" -eq 1 ] && grep -q '^Mind the Fuse! (mindthefuse) [0-9]' "$work/out" ||
    fail "--version printed: $(cat "$work/out")"

for bad in "--scores" "--scores=" "--watch" "--watch=" "--bogus" "--scale 0" "highscores.dat"; do
    # shellcheck disable=SC2086  # each case is a list of words
    run 2 $bad
    [ ! -s "$work/out" ] || fail "$bad wrote to stdout"
    [ "$(wc -l <"$work/err")" -eq 1 ] || fail "$bad: not one line on stderr: $(cat "$work/err")"
    grep -q '^mindthefuse: .*; usage: mindthefuse ' "$work/err" || fail "$bad: no reason and usage: $(cat "$work/err")"
done

# --watch with a file that is no recording it can play: one line naming the file and why, status
# 1, before any window (so also without a display).
printf 'not a game' >"$work/text.mtfr"
for file in missing.mtfr text.mtfr; do
    run 1 --watch "$file"
    [ "$(wc -l <"$work/err")" -eq 1 ] && grep -q "^mindthefuse: cannot watch $file: " "$work/err" ||
        fail "--watch $file: $(cat "$work/err")"
done

[ -z "$(ls -A "$HOME")" ] || fail "the data folder was made: $(find "$HOME")"
echo "ok: 0 for --help and --version; 2 and one line for a missing value or an unknown option; 1 and one line for --watch of no recording"
