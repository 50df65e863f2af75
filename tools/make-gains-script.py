#!/usr/bin/env python3
"""Writes the input script of the pinned gains replay (tests/replay/gains-script.txt).

2,000 lines, one per presented frame: "mx my keys typed clicks". A click leaves the title
screen; then the diamond runs laps round the field inside its margin, so the bomb that chases
it keeps to the inside of the lap. For 300 frames the pointer circles the middle of the field,
swinging out now and then, and gains drift into the bomb; for the next 300 it rides just ahead
of the diamond, and gains drift onto the diamond, are pushed off it or picked up; and so on.
The fuse lasts the whole run without being relit.
"""
import math

lines = []


def frame(mx, my, keys="-", clicks=0):
    lines.append(f"{int(mx)} {int(my)} {keys or '-'} - {clicks}")


for i in range(10):
    frame(320, 240, clicks=1 if i == 9 else 0)

# Up from the centre to the top edge, then clockwise laps along the edges from the top's middle.
lap = [k for key, n in [("D", 289), ("S", 204), ("A", 289), ("W", 204)] for k in [key] * n]
step = {"W": (0, -1), "A": (-1, 0), "S": (0, 1), "D": (1, 0)}
px, py = 320.0, 240.0  # where the diamond is, near enough (1.89 pixels a frame, 48 from the edges)
for i in range(1990):
    key = "W" if i < 102 else lap[(i - 102 + 145) % len(lap)]
    if (i // 300) % 2 == 0:
        # The pointer circles the field's middle, every few seconds swinging wide.
        t = i / 60.0
        r = 90 + 130 * max(0.0, math.sin(t * 0.7))
        mx, my = 320 + r * math.cos(t * 1.1), 240 + r * math.sin(t * 1.1)
    else:
        # The pointer rides on the diamond's lap, a little ahead of it.
        mx, my = px + 60 * step[key][0], py + 60 * step[key][1]
    frame(mx, my, key)
    px = min(max(px + 1.89 * step[key][0], 48), 592)
    py = min(max(py + 1.89 * step[key][1], 48), 432)

with open("tests/replay/gains-script.txt", "w") as f:
    f.write("# The pinned gains replay's input; regenerate with tools/make-gains-script.py.\n")
    f.write("# Each line: mx my keys typed clicks.\n")
    f.write("\n".join(lines) + "\n")
