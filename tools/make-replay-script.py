#!/usr/bin/env python3
"""Writes the input script of the pinned replay (tests/replay/script.txt).

One line per presented frame: "mx my keys typed clicks". The script is blind to the game's
state, so everything that matters on other screens repeats: letters are typed now and then
(play ignores them: the name entry flushes what waits), Return follows some frames later, and
clicks come every so often (play ignores them too: the title screen flushes the mouse first).
Sections: the title screen; a game where the diamond runs laps round the field's edge with the
pointer in a corner, until the fuse runs out; games where the pointer wanders and the bomb
catches the diamond; the pointer resting on the bomb; and Escape at the end.
"""
import math

lines = []


def frame(mx, my, keys="-", typed="-", clicks=0):
    lines.append(f"{int(mx)} {int(my)} {keys or '-'} {typed} {clicks}")


def chatter(n):
    """Name-entry typing and title clicks that the other screens ignore."""
    typed = "-"
    if n % 9 == 0:
        typed = str(ord("a") + (n // 9) % 26)
    if n % 9 == 4 and (n // 9) % 5 == 0:
        typed = "49,50"  # two at once: one is taken per frame
    if n % 61 == 0:
        typed = "13"
    return typed, 1 if n % 45 == 0 else 0


lines.append("# title screen: the pointer moves, then a click")
for i in range(40):
    frame(200 + i * 3, 150 + i, clicks=1 if i == 39 else 0)

lines.append("# a game of laps round the edge, the pointer far in a corner: the fuse runs out")
laps = [("W", 102)] + [("D", 145), ("S", 204), ("A", 289), ("W", 204), ("D", 145)] * 3
n = 0
for key, count in laps:
    for _ in range(count):
        frame(635, 475, key.replace("W", "W") if n % 200 < 100 else {"W": "u", "A": "l", "S": "d", "D": "r"}[key])
        n += 1
while n < 3500:
    typed, clicks = chatter(n)
    frame(635, 475, "-", typed, clicks)
    n += 1

lines.append("# wandering pointer and keys: the bomb catches the diamond")
keysets = ["D", "WD", "S", "AS", "", "WA", "dr", "u", "WS", "lr"]
for i in range(2600):
    t = i / 60.0
    mx = 320 + 250 * math.cos(t * 1.3) + 40 * math.sin(t * 5.1)
    my = 240 + 180 * math.sin(t * 0.9)
    typed, clicks = chatter(i)
    frame(mx, my, keysets[(i // 37) % len(keysets)], typed, clicks)

lines.append("# the pointer sweeps across the field, then leaves with Escape")
for i in range(400):
    typed, clicks = chatter(i)
    frame((i * 7) % 700 - 30, 100 + (i * 3) % 300, "S" if i % 80 < 40 else "W", typed, clicks)
frame(320, 240, "E")

with open("tests/replay/script.txt", "w") as f:
    f.write("# The pinned replay's input; regenerate with tools/make-replay-script.py.\n")
    f.write("# Each line: mx my keys typed clicks.\n")
    f.write("\n".join(lines) + "\n")
