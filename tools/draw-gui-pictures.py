#!/usr/bin/env python3
"""Draws the application's icons, module pictures and dialog pictures as SVG.

The files are committed under src/GUI/Resources; run this again after changing
a drawing. Everything is white on a transparent background (white is the colour
the views replace), except where a picture needs black, greys or red.

The playing surfaces of the four second-line modules are placed from the same
normalised positions that the pads and cursor layouts of the project model
use, so that cursors fall on the keys and pads they stand for.
"""
import os
import sys

root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "src", "GUI", "Resources")
W = "#ffffff"


def svg(width, height, body, view_box=None):
    vb = view_box or f"0 0 {width} {height}"
    return (f'<?xml version="1.0" encoding="UTF-8"?>\n'
            f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" viewBox="{vb}">\n'
            f'{body}</svg>\n')


def rect(x, y, w, h, fill=W, rx=0, stroke=None, sw=1):
    s = f' stroke="{stroke}" stroke-width="{sw}"' if stroke else ""
    return f'  <rect x="{x:.2f}" y="{y:.2f}" width="{w:.2f}" height="{h:.2f}" rx="{rx}" fill="{fill}"{s}/>\n'


def circle(cx, cy, r, fill=W, stroke=None, sw=1):
    s = f' stroke="{stroke}" stroke-width="{sw}"' if stroke else ""
    return f'  <circle cx="{cx:.2f}" cy="{cy:.2f}" r="{r:.2f}" fill="{fill}"{s}/>\n'


def path(d, fill="none", stroke=W, sw=4, extra=""):
    s = f' stroke="{stroke}" stroke-width="{sw}" stroke-linecap="round" stroke-linejoin="round"' if stroke else ""
    return f'  <path d="{d}" fill="{fill}"{s}{extra}/>\n'


# ---------------------------------------------------------------- icons
icons = {}
icons["Plus"] = svg(90, 90, rect(39, 10, 12, 70, rx=6) + rect(10, 39, 70, 12, rx=6))
icons["Back"] = svg(60, 60, path("M36 14 L20 30 L36 46", sw=5))
icons["Grid"] = svg(18, 18, "".join(rect(x, y, 2.0, 2.0, rx=0.3) for x in (0.2, 2.5625) for y in (0.2, 2.5625)),
                    "0 0 4.7625 4.7625")
icons["Duplicate"] = svg(60, 60, rect(8, 8, 30, 30, fill="none", rx=6, stroke=W, sw=3)
                         + rect(20, 20, 32, 32, fill="none", rx=6, stroke=W, sw=3)
                         + path("M36 28 V44 M28 36 H44", sw=3))
icons["Close"] = ('<?xml version="1.0" encoding="UTF-8"?>\n'
                  '<svg xmlns="http://www.w3.org/2000/svg" width="32.74514" height="32.745159" '
                  'viewBox="0 0 32.74514 32.74516">\n'
                  + path("M3 3 L29.74514 29.74516 M29.74514 3 L3 29.74516", sw=3) + '</svg>\n')
icons["Dot"] = svg(3.7958858, 3.7958858, circle(1.8979429, 1.8979429, 1.8979429))
icons["Delete"] = svg(60, 60, path("M14 16 H46 M24 16 V11 H36 V16 M18 16 L20 50 H40 L42 16 M26 24 V42 M34 24 V42", sw=3))
icons["Eye"] = svg(60, 61, path("M6 30.5 Q30 6 54 30.5 Q30 55 6 30.5 Z", sw=3) + circle(30, 30.5, 8))
icons["ProjectFolder"] = svg(102, 102, path("M10 26 V84 H92 V34 H50 L42 22 H10 Z", sw=4)
                             + path("M40 48 Q56 46 54 60 Q52 70 62 70", sw=4) + circle(62, 70, 4))
icons["Person"] = svg(76, 78, circle(38, 24, 15, fill="none", stroke=W, sw=3)
                      + path("M8 74 Q8 46 38 46 Q68 46 68 74", sw=3))
icons["Mark"] = svg(60, 60, path("M14 16 Q40 10 38 30 Q36 46 46 46", sw=5) + circle(46, 46, 6))
icons["Metronome"] = svg(60, 60, path("M22 8 H38 L48 52 H12 Z M12 42 H48", sw=3) + path("M30 42 L42 14", sw=3)
                         + circle(42, 14, 3))
icons["Play"] = svg(23, 23, '  <rect x="0" y="0" width="23" height="23" fill="#ffffff" fill-opacity="0"/>\n'
                    '  <path d="M6 3.5 Q6 2 7.4 2.8 L19.6 10.2 Q20.8 11.5 19.6 12.8 L7.4 20.2 Q6 21 6 19.5 Z" '
                    'fill="#ffffff" style="fill:#000000"/>\n')
magnet = "M48 14 H26 Q10 14 10 30 Q10 46 26 46 H48 V36 H26 Q20 36 20 30 Q20 24 26 24 H48 Z"
icons["MagnetOutline"] = svg(60, 60, path(magnet, sw=3) + path("M40 14 V24 M40 36 V46", sw=3))
icons["MagnetFilled"] = svg(60, 60, path(magnet, fill="#000000", sw=3) + path("M40 14 V24 M40 36 V46", sw=3))
icons["MoreDots"] = svg(25, 5, circle(2.5, 2.5, 2.5) + circle(12.5, 2.5, 2.5) + circle(22.5, 2.5, 2.5))
icons["Pencil"] = svg(60, 60, path("M12 48 L16 36 L40 12 L48 20 L24 44 Z M36 16 L44 24 M16 36 L24 44", sw=3))
gear = []
import math
for k in range(8):
    a = k * math.pi / 4
    gear.append(f"M{30 + 16 * math.cos(a):.2f} {30 + 16 * math.sin(a):.2f} L{30 + 24 * math.cos(a):.2f} {30 + 24 * math.sin(a):.2f}")
icons["Gear"] = svg(60, 60, path(" ".join(gear), sw=7) + circle(30, 30, 16, fill="none", stroke=W, sw=5)
                    + circle(30, 30, 6, fill="none", stroke=W, sw=3))
icons["Share"] = svg(60, 60, circle(16, 30, 6) + circle(44, 14, 6) + circle(44, 46, 6)
                     + path("M16 30 L44 14 M16 30 L44 46", sw=3))
icons["Pulse"] = svg(60, 60, path("M4 34 H20 L28 10 L34 48 L40 34 H56", sw=3))
icons["Speaker"] = svg(60, 60, path("M8 23 H18 L30 12 V48 L18 37 H8 Z", fill=W, sw=2)
                       + path("M37 22 Q42 30 37 38 M43 16 Q52 30 43 44", sw=3))
icons["TuningFork"] = svg(60, 60, path("M22 6 V30 Q22 38 30 38 Q38 38 38 30 V6 M30 38 V56", sw=4))
icons["VideoBadge"] = svg(33, 24, '  <path d="M4 0 H29 Q33 0 33 4 V20 Q33 24 29 24 H4 Q0 24 0 20 V4 Q0 0 4 0 Z '
                          'M13 7 V17 L22 12 Z" fill="#ffffff" fill-rule="evenodd" style="fill:#ff0000"/>\n')
bars = [10, 22, 40, 28, 56, 70, 44, 30, 60, 36, 20, 12]
icons["Waveform"] = svg(102, 102, "".join(rect(8 + i * 7.6, 51 - h / 2, 4, h, rx=2) for i, h in enumerate(bars)))

icon_order = ["Plus", "Back", "Grid", "Duplicate", "Close", "Dot", "Delete", "Eye", "ProjectFolder", "Person",
              "Mark", "Metronome", "Play", "MagnetOutline", "MagnetFilled", "MoreDots", "Pencil", "Gear", "Share",
              "Pulse", "Speaker", "TuningFork", "VideoBadge", "Waveform"]
assert len(icon_order) == 24 and set(icon_order) == set(icons)

# ------------------------------------------------------- module pictures
BODY = "#000000"
EDGE = "#5C5C5C"


def body(w, h):
    return rect(0.5, 0.5, w - 1, h - 1, fill=BODY, rx=10, stroke=EDGE, sw=1)


def area(w, h, a, rx=3):
    x, y, aw, ah = a
    return rect(x * w, y * h, aw * w, ah * h, rx=rx)


def vemo_frame(w, h):
    # The second-line modules: a dark frame with a red power light in the
    # lower right corner, clear of every playing area.
    return (rect(0.5, 0.5, w - 1, h - 1, fill="#222", rx=12, stroke=EDGE, sw=1)
            + rect(4, 4, w - 8, h - 8, fill=BODY, rx=9)
            + circle(w - 9, h - 5.5, 2, fill="#f00"))


def buttons(w, h, areas):
    return "".join(area(w, h, a, rx=2) for a in areas)


def strip(w, h, x0, x1, y):
    return rect(x0 * w, (y - 0.03) * h, (x1 - x0) * w, 0.06 * h, rx=3)


pictures = {}
VW, VH = 481, 187

# 22: twenty-five keys with a touch strip.
piano_pattern = [0, 1, 0, 1, 0, 2, 0, 1, 0, 1, 0, 1, 0, 2]
out = vemo_frame(VW, VH)
out += buttons(VW, VH, [(0.149, 0.0448, 0.0444, 0.1333), (0.2219, 0.0448, 0.0444, 0.1333),
                        (0.7927, 0.0448, 0.0444, 0.1333), (0.867, 0.0448, 0.0444, 0.1333)])
out += strip(VW, VH, 0.3284, 0.7283, 0.11255)
step = 0.9295 / 28
whites, blacks = [], []
for i in range(29):
    t = piano_pattern[i % 14]
    if t == 2:
        continue
    (whites if t == 0 else blacks).append(i * step + 0.0354)
for x in whites:
    out += rect((x - step) * VW + 1, (0.6093 - 0.3741) * VH, 2 * step * VW - 2, 2 * 0.3741 * VH, rx=2)
for x in blacks:
    out += rect((x - 0.6 * step) * VW, (0.41135 - 0.1772) * VH, 1.2 * step * VW, 2 * 0.1772 * VH,
                fill="#000000", rx=2, stroke=EDGE)
pictures["VemoKeys"] = svg(VW, VH, out)

# 23: seventeen scale keys with a touch strip.
out = vemo_frame(VW, VH)
out += buttons(VW, VH, [(0.149, 0.0613, 0.0444, 0.1335), (0.2219, 0.0613, 0.0444, 0.1335),
                        (0.7905, 0.0613, 0.0444, 0.1335), (0.8645, 0.0613, 0.0444, 0.1335)])
out += strip(VW, VH, 0.3284, 0.7283, 0.1277)
pitch = 0.0625 * 0.9362
for i in range(17):
    x = i * pitch + 0.03205
    out += rect((x - pitch / 2) * VW + 1, (0.61925 - 0.36335) * VH, pitch * VW - 2, 2 * 0.36335 * VH, rx=3)
pictures["VemoTonvex"] = svg(VW, VH, out)

# 24: six strings of eight frets, an XY area.
out = vemo_frame(VW, VH)
out += buttons(VW, VH, [(0.024, 0.7319, 0.0448, 0.1335), (0.0969, 0.7319, 0.0448, 0.1335),
                        (0.023, 0.1357, 0.0448, 0.1335), (0.0969, 0.1357, 0.0448, 0.1335)])
fx, sy = 0.5048 / 7, 0.6655 / 5
for j in range(6):
    for f in range(8):
        x = f * fx + 0.2121
        y = (1 - j / 5) * 0.6655 + 0.16965
        out += rect((x - fx / 2) * VW + 1.5, (y - sy / 2) * VH + 1.5, fx * VW - 3, sy * VH - 3, rx=2)
out += rect(0.8066 * VW, 0.0882 * VH, (0.9326 - 0.8066) * VW, (0.9113 - 0.0882) * VH, rx=4)
pictures["VemoLirado"] = svg(VW, VH, out)

# 25: twelve pads, an XY area.
out = vemo_frame(VW, VH)
out += buttons(VW, VH, [(0.0361, 0.7352, 0.0448, 0.1344), (0.109, 0.7352, 0.0448, 0.1344),
                        (0.035, 0.1402, 0.0448, 0.1344), (0.109, 0.1402, 0.0448, 0.1344)])
px, py = 0.31625 / 3, 0.63425 / 2
for r in range(3):
    for c in range(4):
        x = c / 3 * 0.31625 + 0.23575
        y = (1 - r / 2) * 0.63425 + 0.1842
        out += rect((x - px / 2) * VW + 3, (y - py / 2) * VH + 3, px * VW - 6, py * VH - 6, rx=4)
out += rect(0.6579 * VW, 0.0937 * VH, (0.9319 - 0.6579) * VW, (0.9155 - 0.0937) * VH, rx=4)
pictures["VemoPads"] = svg(VW, VH, out)


# First-line modules: 148 high, one to three units wide.
def pads_module():
    out = body(148, 148)
    for r in range(4):
        for c in range(4):
            out += rect(14 + c * 31, 14 + r * 31, 27, 27, rx=4)
    return svg(148, 148, out)


def string_module(w):
    out = body(w, 148)
    cols = (w - 28) // 24
    for s in range(6):
        for f in range(cols):
            out += rect(14 + f * 24, 16 + s * 20, 21, 16, rx=2)
    out += rect(14, 136, w - 28, 4, fill=EDGE, rx=2)
    return svg(w, 148, out)


def synth_module():
    out = body(295, 148)
    for k in range(4):
        out += circle(40 + k * 44, 42, 15, fill="none", stroke=W, sw=3) + path(f"M{40 + k * 44} 42 V29", sw=3)
    for k in range(6):
        out += rect(24 + k * 44 - 1.5, 76, 3, 56, fill=EDGE) + rect(24 + k * 44 - 9, 90 + (k % 3) * 10, 18, 10, rx=2)
    return svg(295, 148, out)


def key_row_module(w):
    out = body(w, 148)
    n = (w - 24) // 26
    for k in range(n):
        out += rect(12 + k * 26, 30, 23, 104, rx=3)
    out += rect(w / 2 - 60, 12, 120, 10, rx=4, fill=EDGE)
    return svg(w, 148, out)


def grand_keyboard_module():
    out = body(442, 148)
    n = 24
    kw = (442 - 24) / n
    for k in range(n):
        out += rect(12 + k * kw, 24, kw - 2, 112, rx=2)
    pattern = [1, 1, 0, 1, 1, 1, 0]
    for k in range(n - 1):
        if pattern[k % 7]:
            out += rect(12 + (k + 1) * kw - kw * 0.32 - 1, 24, kw * 0.64, 66, fill=BODY, rx=2, stroke=EDGE)
    return svg(442, 148, out)


pictures["Pads"] = pads_module()
pictures["Lirado"] = string_module(295)
pictures["GrandLirado"] = string_module(442)
pictures["Synth"] = synth_module()
pictures["Tonvex"] = key_row_module(442)
pictures["GrandKeyvo"] = grand_keyboard_module()

# --------------------------------------------------- dialog pictures
# The board seen from above: outer outline, an inner panel of three module
# bays and a small label at its right end.
board = (rect(2, 2, 495, 179, fill="none", rx=22, stroke=W, sw=3)
         + rect(26, 26, 410, 131, fill="none", rx=10, stroke=W, sw=2)
         + path("M162.67 26 V157 M299.33 26 V157", sw=2)
         + rect(452, 70, 30, 43, fill="none", rx=4, stroke=W, sw=2)
         + path("M459 84 H475 M459 92 H475 M459 100 H470", sw=2))
board_svg = svg(499, 183, board)


def write(folder, name, text):
    with open(os.path.join(root, folder, name), "w", encoding="utf-8") as f:
        f.write(text)


for name in icon_order:
    write("Icons", name + ".svg", icons[name])
for name, text in pictures.items():
    write("Modules", name + ".svg", text)
write("Pictures", "Board.svg", board_svg)
print("drew", len(icons), "icons,", len(pictures), "module pictures and the board")
