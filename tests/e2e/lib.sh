# Shared pieces of the end-to-end tests. A test script sources this file and then drives the real
# game through xdotool in the X server named by DISPLAY. CTest passes in the environment:
#   GAME    the mindthefuse binary
#   CLOSER  the helper that presses a window's close button (closewindow.c)
#   SHOTS   a folder that keeps one screenshot per screen for a person to look at
# Each test runs the game in a fresh temporary folder of its own with --scores highscores.dat (a
# name relative to that folder), so its table is private. The test also gets a fresh HOME and no
# XDG_DATA_HOME, so nothing it runs touches the real home folder.
# shellcheck disable=SC2034  # win and status are read by the test scripts
set -euo pipefail

convert=/usr/bin/convert  # ImageMagick itself: a convert earlier on PATH may be something else
work=$(mktemp -d)
run=$work/run             # the game's working folder
mkdir "$run"
scores=highscores.dat     # startgame's --scores, relative to $run; empty: the data folder's table
home=$work/home           # HOME for the game and everything else the test runs
mkdir "$home"
# An X server that wants the cookie from the real home folder still gets it.
if [ -z "${XAUTHORITY:-}" ] && [ -f "${HOME:-/nonexistent}/.Xauthority" ]; then
    export XAUTHORITY=$HOME/.Xauthority
fi
export HOME=$home
unset XDG_DATA_HOME
datafolder=$home/.local/share/mindthefuse  # the game's data folder with that HOME
pid=""                    # the game's process, while it runs
win=""                    # its window
status=""                 # its exit status, once waitexit has seen it end
held=""                   # a key held down, to let go of at the end

fail() { echo "FAIL: $*" >&2; exit 1; }

cleanup() {
    local rc=$?
    [ -z "$held" ] || xdotool keyup "$held" || true
    if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
        kill "$pid" 2>/dev/null || true
        sleep 0.5
        kill -KILL "$pid" 2>/dev/null || true
    fi
    if [ "$rc" -ne 0 ] && [ -s "$work/stderr" ]; then
        echo "--- the game's stderr:" >&2
        cat "$work/stderr" >&2
    fi
    rm -rf "$work"
}
trap cleanup EXIT

# Skips the test (CTest's SKIP_RETURN_CODE) when there is no X server to run the game in.
needdisplay() {
    if [ -z "${DISPLAY:-}" ]; then
        echo "SKIP: DISPLAY is not set; the end-to-end tests need an X server (./test starts a private Xvfb)"
        exit 77
    fi
}

# waitfor SECONDS COMMAND...: runs COMMAND every 0.1 s until it succeeds; false after SECONDS.
waitfor() {
    local end=$(($(date +%s) + $1))
    shift
    until "$@"; do
        [ "$(date +%s)" -lt "$end" ] || return 1
        sleep 0.1
    done
}

running() { kill -0 "$pid" 2>/dev/null; }

# Starts the game in the private folder (with --scores "$scores" unless that is empty) and waits
# for its window to show a first frame (sets pid and win). SDL may replace the first window it
# maps while it sets up drawing, so the window is looked up again until a screenshot of it holds
# some of the game's white text.
startgame() {
    (cd "$run" && exec "$GAME" ${scores:+--scores "$scores"} >"$work/stdout" 2>"$work/stderr") &
    pid=$!
    waitfor 30 drawn || fail "no window with a drawn frame within 30 s"
}
drawn() {
    running || fail "the game ended before its window appeared"
    win=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | tail -n1) || true
    [ -n "$win" ] && shot 2>/dev/null && [ "$(whiteshare 640 480 0 0)" -gt 0 ]
}

# Gives the window the keyboard. The game forgets keys and clicks when the focus changes, and
# there is nothing to watch for when it has done so: give it a few frames before typing.
focus() {
    xdotool windowfocus --sync "$win"
    sleep 0.5
}

key() { xdotool key "$@"; }

# escape [SECONDS] holds Escape down as a person would, until the game has ended (see waitexit),
# and lets go. (A tap shorter than a frame, as xdotool's are, counts as well: the game reads a key
# as down for the frame its press arrived in.)
escape() {
    xdotool keydown Escape
    held=Escape
    waitexit "$@"
    xdotool keyup Escape
    held=""
}
click() { xdotool mousemove --window "$win" "$1" "$2" click 1; }
closebutton() { "$CLOSER" "$win" || fail "the close button could not be pressed"; }

# Screenshot of the window into $work/now.png; keepshot NAME copies it to $SHOTS/NAME.png.
shot() {
    xwd -id "$win" -silent >"$work/now.xwd" || return 1
    "$convert" "xwd:$work/now.xwd" "$work/now.png"
}
keepshot() {
    mkdir -p "$SHOTS"
    cp "$work/now.png" "$SHOTS/$1.png"
}

# meancolour W H X Y: the mean "r g b" (0..255, rounded) of a region of the last screenshot.
meancolour() {
    "$convert" "$work/now.png" -crop "$1x$2+$3+$4" +repage \
        -format '%[fx:round(mean.r*255)] %[fx:round(mean.g*255)] %[fx:round(mean.b*255)]' info:
}

# whiteshare W H X Y: per mille of the region's pixels that are white (every channel >= 230),
# which is what the game's text is; the art and the pickups are coloured.
whiteshare() {
    "$convert" "$work/now.png" -crop "$1x$2+$3+$4" +repage -fx 'min(r,min(g,b))' \
        -threshold 90% -format '%[fx:round(mean*1000)]' info:
}

# Which screen the last screenshot shows: help (the how-to-play page's heading "How to play" in
# white, twice the size, at x 232..408, y 14..46, where no other screen draws), title (the
# high-score table is drawn at x 440..600, y 96..360), names (no table, "High score!" in white
# around the middle at y 220..236) or play.
screen() {
    local table centre heading
    heading=$(whiteshare 176 32 232 14)
    table=$(whiteshare 160 264 440 96)
    centre=$(whiteshare 100 16 270 220)
    if [ "$heading" -ge 100 ]; then
        echo help
    elif [ "$table" -ge 40 ]; then
        echo title
    elif [ "$table" -le 3 ] && [ "$centre" -ge 50 ]; then
        echo names
    elif [ "$table" -le 3 ]; then
        echo play
    else
        echo unclear
    fi
}

# waitscreen NAME [SECONDS]: takes screenshots until one shows the screen NAME.
waitscreen() {
    want=$1 seen=""
    waitfor "${2:-20}" showing || fail "no $want screen within ${2:-20} s (last seen: ${seen:-nothing})"
}
showing() {
    running || fail "the game ended while waiting for the $want screen"
    shot && seen=$(screen) && [ "$seen" = "$want" ]
}

# waitexit [SECONDS]: waits for the game to end and puts its exit status in status.
waitexit() {
    waitfor "${1:-15}" ended || fail "the game did not end within ${1:-15} s (its window shows $(shot 2>/dev/null && screen 2>/dev/null || echo nothing))"
    status=0
    wait "$pid" || status=$?
    pid=""
}
ended() { ! running; }

# le32 N: the four bytes of N as a little-endian 32-bit integer.
le32() {
    local i
    for i in 0 1 2 3; do
        printf '%b' "\\0$(printf %03o $((($1 >> (8 * i)) & 255)))"
    done
}

# table SCORE NAME ...: a whole highscores.dat (count byte 15, then 15 × score and 3 name bytes).
table() {
    printf '\017'
    while [ $# -gt 0 ]; do
        le32 "$1"
        printf %s "$2"
        shift 2
    done
}

# The first fourteen places of a table whose last place holds 0, as arguments for table:
# 9000 AAA, 8500 BBB, ... 2500 NNN.
fourteen=()
fourteenscore=9000
for fourteenname in AAA BBB CCC DDD EEE FFF GGG HHH III JJJ KKK LLL MMM NNN; do
    fourteen+=("$fourteenscore" "$fourteenname")
    fourteenscore=$((fourteenscore - 500))
done

# The game's table: those places and ZZZ with 0 last, so that any score earns a place and the
# name entry comes first at start-up.
nameentryfirst() { table "${fourteen[@]}" 0 ZZZ >"$run/highscores.dat"; }

# The table a fresh game writes: 8000 down to 1000 in steps of 500, all named "---".
defaulttable() {
    local i args=()
    for i in $(seq 0 14); do args+=($((8000 - 500 * i)) ---); done
    table "${args[@]}"
}
