"""Compares the colours a real terminal shows (tmux capture-pane -e) with the
attributes the ui put in its screen buffer (ui-demo --attrs), cell by cell.

usage: pane_colours.py CAPTURE ATTRS
The capture's SGR colours are decoded as a terminal does; an attribute's
foreground is its low nibble, its background bits 4-6, in the PC's colour
order (blue, green, red bits), so blue (1) must show as ANSI colour 4."""
import re
import sys

PC_TO_ANSI = [0, 4, 2, 6, 1, 5, 3, 7]


def cells(line, state):
    """The colours of each cell of a line; the SGR state runs on from the
    line before, as tmux writes it only where it changes."""
    fg, bg = state
    out = []
    for m in re.finditer(r"\x1b\[([0-9;]*)m|(.)", line):
        if m.group(2) is not None:
            out.append((fg, bg))
            continue
        for p in (m.group(1) or "0").split(";"):
            n = int(p) if p else 0
            if n == 0:
                fg, bg = 7, 0
            elif 30 <= n <= 37:
                fg = n - 30
            elif 90 <= n <= 97:
                fg = n - 90 + 8
            elif 40 <= n <= 47:
                bg = n - 40
            elif n == 39:
                fg = 7
            elif n == 49:
                bg = 0
    state[:] = [fg, bg]
    return out


def main():
    shown = open(sys.argv[1], encoding="utf-8").read().split("\n")
    attrs = [l.strip() for l in open(sys.argv[2]) if l.strip()]
    bad = 0
    state = [7, 0]
    for row, hexes in enumerate(attrs):
        got = cells(shown[row], state) if row < len(shown) else []
        for col, (fg, bg) in enumerate(got):
            a = int(hexes[2 * col:2 * col + 2], 16)
            want_fg = PC_TO_ANSI[a & 7] + (8 if a & 8 else 0)
            want_bg = PC_TO_ANSI[(a >> 4) & 7]
            if (fg, bg) != (want_fg, want_bg):
                if bad < 10:
                    print(f"row {row} col {col}: attribute {a:02X} shows fg {fg} bg {bg}, want {want_fg} {want_bg}")
                bad += 1
    print(f"{bad} cells differ")
    sys.exit(1 if bad else 0)


main()
