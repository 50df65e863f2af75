#!/usr/bin/env bash
# Usage: screens.sh default2x|resize|fullscreen|refused|pause|howtoplay. The window on screens of other sizes, each
# case on an X server of its own (Xvfb -displayfd) started here:
#   default2x   a 3840 × 2160 screen gives a 1280 × 960 window with the picture at exactly 2x;
#   resize      xdotool windowsize 1000 × 700: the picture at 1x, centred, black bars;
#   fullscreen  F11 fills a 1920 × 1080 screen (picture at 2x, bars), F11 again gives the
#               window back, and so does Alt+Return (openbox manages the windows);
#   refused     F11 on a screen without a window manager, where nothing grants full screen: the
#               window stays 640 × 480 and so does the picture, whole, after F11 and F11 again;
#   pause       during play the focus goes to another window: the picture stands still with the
#               caption, the process takes next to no processor time; a click goes on; then P
#               pauses as the focus did and P goes on;
#   howtoplay   H on the title screen shows the how-to-play page (each pickup's glow in its
#               colour), any key comes back to the title screen as it was; F1 shows it again
#               and a click comes back; Escape there comes back too, and quits nothing.
. "$(dirname "$0")/lib.sh"
case=$1
command -v Xvfb >/dev/null || { echo "SKIP: Xvfb is not installed"; exit 77; }
compare=/usr/bin/compare  # ImageMagick's

xvfb="" wm="" other=""
stopx() {
    for p in $other $wm $xvfb; do kill "$p" 2>/dev/null || true; done
}
trap 'cleanup; stopx' EXIT

# xserver WxH [wm]: a private X server of that size (and openbox on it), DISPLAY set to it.
xserver() {
    local fd=$work/displayfd
    : >"$fd"
    Xvfb -displayfd 3 -screen 0 "${1}x24" -nolisten tcp 3>"$fd" >/dev/null 2>&1 &
    xvfb=$!
    waitfor 20 test -s "$fd" || fail "the private X server ($1) did not start"
    export DISPLAY=":$(head -n1 "$fd")"
    if [ "${2:-}" = wm ]; then
        command -v openbox >/dev/null || { echo "SKIP: openbox is not installed"; exit 77; }
        openbox --sm-disable >/dev/null 2>&1 &
        wm=$!
        waitfor 20 wmready || fail "openbox did not start"
    fi
}
wmready() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }

# startwith ARGS...: the game with these options (and a private table), like startgame.
startwith() {
    (cd "$run" && exec "$GAME" --scores highscores.dat "$@" >"$work/stdout" 2>"$work/stderr") &
    pid=$!
    waitfor 30 drawn || fail "no window with a drawn frame within 30 s"
}

winsize() { xwininfo -id "$win" | awk '/^ *Width:/ {w = $2} /^ *Height:/ {h = $2} END {print w "x" h}'; }
sized() { [ "$(winsize)" = "$1" ]; }

# The last screenshot's picture at X Y of W x H, brought back to the field's 640 x 480 (so that
# `screen` can tell which screen it is), in $work/field.png.
field() {
    "$convert" "$work/now.png" -crop "$3x$4+$1+$2" +repage -sample 640x480 "$work/field.png"
}
# blocks X Y W H S: true when the picture at X Y of W x H is made of whole S x S blocks.
blocks() {
    local ae
    "$convert" "$work/now.png" -crop "$3x$4+$1+$2" +repage "$work/pic.png"
    "$convert" "$work/pic.png" -sample "$(($3 / $5))x$(($4 / $5))" -sample "$3x$4" "$work/blocks.png"
    ae=$("$compare" -metric AE "$work/pic.png" "$work/blocks.png" null: 2>&1) || true
    [ "$ae" = 0 ] || { echo "picture at $1,$2 ${3}x$4: $ae pixels off ${5}x${5} blocks" >&2; return 1; }
}
black() { [ "$(meancolour "$@")" = "0 0 0" ]; }
# The screen the picture at X Y W H shows (title, names, play).
pictureshows() {
    field "$@"
    cp "$work/now.png" "$work/window.png"
    cp "$work/field.png" "$work/now.png"
    screen
    cp "$work/window.png" "$work/now.png"
}
# showsat X Y W H NAME: takes screenshots until the picture there shows the screen NAME.
showsat() { shot && [ "$(pictureshows "$1" "$2" "$3" "$4")" = "$5" ]; }

# Processor time of the game so far, in clock ticks (user + system).
cputicks() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
same() { "$compare" -metric AE "$1" "$2" null: >/dev/null 2>&1; }
# True when two screenshots 0.3 s apart differ (the last one in $work/now.png).
playmoves() {
    shot && cp "$work/now.png" "$work/c.png" && sleep 0.3 && shot && ! same "$work/c.png" "$work/now.png"
}

case $case in
default2x)
    xserver 3840x2160
    startwith
    waitfor 10 sized 1280x960 || fail "the window on a 3840x2160 screen is $(winsize), not 1280x960"
    waitfor 20 showsat 0 0 1280 960 title || fail "no title screen in the 2x picture"
    blocks 0 0 1280 960 2 || fail "the picture is not an exact 2x copy"
    keepshot scale-2x
    escape
    ;;
resize)
    xserver 1920x1080
    startwith --scale 1
    waitfor 10 sized 640x480 || fail "--scale 1 gave a $(winsize) window"
    waitfor 20 showsat 0 0 640 480 title || fail "no title screen at 1x"
    keepshot scale-1x
    xdotool windowsize "$win" 1000 700
    waitfor 10 sized 1000x700 || fail "the window did not take 1000x700 (it is $(winsize))"
    waitfor 10 showsat 180 110 640 480 title || fail "no title screen at 1x in the middle of 1000x700"
    black 1000 110 0 0 || fail "top bar is not black"
    black 1000 110 0 590 || fail "bottom bar is not black"
    black 180 480 0 110 || fail "left bar is not black"
    black 180 480 820 110 || fail "right bar is not black"
    keepshot letterbox-1000x700
    # An odd size smaller than the field: shrunk whole, centred (300 x 225 at 0, 87).
    xdotool windowsize "$win" 300 400
    waitfor 10 sized 300x400 || fail "the window did not take 300x400 (it is $(winsize))"
    waitfor 10 shot
    black 300 80 0 0 || fail "top bar of 300x400 is not black"
    keepshot shrunk-300x400
    escape
    ;;
fullscreen)
    xserver 1920x1080 wm
    startwith --scale 1
    waitfor 10 sized 640x480 || fail "--scale 1 gave a $(winsize) window"
    focus
    for how in F11 alt+Return; do
        key "$how"
        waitfor 10 sized 1920x1080 || fail "$how did not fill the screen (the window is $(winsize))"
        waitfor 10 showsat 320 60 1280 960 title || fail "no title screen at 2x in full screen after $how"
        blocks 320 60 1280 960 2 || fail "the full-screen picture is not an exact 2x copy"
        black 320 1080 0 0 && black 320 1080 1600 0 && black 1280 60 320 0 || fail "the full-screen bars are not black"
        [ "$how" = F11 ] && keepshot fullscreen-1920x1080
        key "$how"
        waitfor 10 sized 640x480 || fail "a second $how did not give the window back (it is $(winsize))"
        waitfor 10 showsat 0 0 640 480 title || fail "no title screen at 1x after leaving full screen"
    done
    escape
    ;;
refused)
    xserver 1280x1024
    startwith --scale 1
    waitfor 10 sized 640x480 || fail "--scale 1 gave a $(winsize) window"
    waitfor 20 showsat 0 0 640 480 title || fail "no title screen at 1x"
    focus
    for n in 1 2; do
        key F11
        sleep 1
        sized 640x480 || fail "the window became $(winsize) with nothing to grant full screen"
        waitfor 10 showsat 0 0 640 480 title || fail "after F11 ($n) the window does not show the whole title screen at 1x"
    done
    keepshot fullscreen-refused
    escape
    ;;
pause)
    xserver 1024x768
    startwith --scale 1
    xlogo -geometry 100x100+0+0 >/dev/null 2>&1 &
    other=$!
    waitfor 10 xdotool search --onlyvisible --class xlogo >/dev/null || fail "the other window did not appear"
    otherwin=$(xdotool search --onlyvisible --class xlogo | tail -n1)
    waitscreen title
    focus
    click 320 470
    waitscreen play 10
    sleep 1
    xdotool windowfocus --sync "$otherwin"
    sleep 1
    shot && cp "$work/now.png" "$work/a.png"
    # The caption in white in the middle of the picture (23 characters, 184 x 16 at 1x).
    [ "$(whiteshare 184 16 228 232)" -ge 100 ] || fail "no pause caption in the middle of the picture"
    keepshot paused
    t0=$(cputicks)
    sleep 3
    t1=$(cputicks)
    shot && cp "$work/now.png" "$work/b.png"
    same "$work/a.png" "$work/b.png" || fail "the picture changed while paused"
    echo "processor time while paused: $((t1 - t0)) ticks of 1/100 s over 3 s"
    [ $((t1 - t0)) -le 6 ] || fail "paused, the game took $((t1 - t0))/100 s of processor time in 3 s"
    running || fail "the game ended while paused"
    click 320 240
    sleep 0.5
    shot && cp "$work/now.png" "$work/c.png"
    sleep 0.5
    shot
    ! same "$work/c.png" "$work/now.png" || fail "play did not go on after the click"
    [ "$(whiteshare 184 16 228 232)" -lt 100 ] || fail "the pause caption is still there after the click"
    [ "$(screen)" = play ] || fail "after the click the picture shows $(screen), not play"
    # P: the same pause, and P goes on (the keyboard back with the game: a click gives it none
    # without a window manager). A game that ended meanwhile (by contact) is followed by another.
    focus
    for attempt in 1 2 3; do
        shot
        [ "$(screen)" = play ] || { click 320 470; waitscreen play 10; }
        key p
        sleep 0.5
        shot && cp "$work/now.png" "$work/a.png"
        [ "$(whiteshare 184 16 228 232)" -lt 100 ] || break
    done
    [ "$(whiteshare 184 16 228 232)" -ge 100 ] || fail "no pause caption after P"
    sleep 1
    shot
    same "$work/a.png" "$work/now.png" || fail "the picture changed while paused by P"
    key p
    # A loaded machine may take a while to answer: looked at until play moves again.
    waitfor 10 playmoves || fail "play did not go on after P (the picture shows $(screen))"
    [ "$(whiteshare 184 16 228 232)" -lt 100 ] || fail "the pause caption is still there after P"
    escape 30
    ;;
howtoplay)
    xserver 1024x768
    startwith --scale 1
    waitscreen title
    focus
    shot && cp "$work/now.png" "$work/title.png"
    key h
    waitscreen help 10
    keepshot howtoplay
    # The five pickups' glows in a row under the second line, each in its colour.
    for glow in "96 0 255 0" "204 0 255 255" "312 255 0 255" "420 255 190 80" "528 255 98 98"; do
        set -- $glow
        c=$(meancolour 6 6 $(($1 - 3)) 109)
        read -r r g b <<<"$c"
        for pair in "$r $2" "$g $3" "$b $4"; do
            set -- $pair
            [ $(($1 > $2 ? $1 - $2 : $2 - $1)) -le 40 ] || fail "the glow at x $glow is $c"
        done
    done
    key space
    waitscreen title 10
    key F1
    waitscreen help 10
    click 320 240
    waitscreen title 10
    key h
    waitscreen help 10
    key Escape
    waitscreen title 10
    running || fail "Escape on the how-to-play page ended the game"
    escape
    ;;
*) fail "unknown case $case" ;;
esac
[ "$status" -eq 0 ] || fail "Escape ended the game with status $status, not 0"
