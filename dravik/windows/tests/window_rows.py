"""Rows of the variable and symbol windows as a captured terminal shows them.

    window_rows.py rows TITLE < screen
        the rows of the window whose title row holds TITLE, without the
        frame, the scroll bar and trailing blanks, up to its last row; a
        row's glyph ("[+]", "[>]", "[s]", ...) in front of its name is
        blanked, so that a name is found at its indent, glyph or not;
    window_rows.py tree < rows
        rows of a variable window ("name   value", children indented under
        their parent) as gdb prints them: "name = value", a parent with
        members as "{a = 1, b = 2}"; a pointer's followed target stays a
        row of its own ("*name = {...}").
"""
import re
import sys

EDGES = "│║▲▼░█"
BOTTOM = "◄└╚"
# A glyph of the hot-spot table in front of a row's name ("[+]", "[>]",
# "[ ]", "[s]", ...) or its alternate ("|+|").
GLYPH = re.compile(r"^([ │║]*)(\[.\]|\|.\|)")


def window_rows(lines, title):
    for top, line in enumerate(lines):
        if title not in line or "│" not in line:
            continue
        rows = []
        for below in lines[top + 1:]:
            if any(c in below for c in BOTTOM):
                break
            row = below.rstrip(" " + EDGES).rstrip()
            rows.append(GLYPH.sub(lambda m: m.group(1) + " " * len(m.group(2)), row))
        while rows and rows[-1] == "":
            rows.pop()
        return rows
    return []


def parse(rows):
    """(indent, name, value) per row: glyphs drawn or not, the name is the
    first word and the value the rest after two or more blanks."""
    out = []
    for row in rows:
        m = re.match(r"^( *)(\[.\] *)?(\S+)(?:  +(.*\S))?\s*$", row)
        if m:
            out.append((len(m.group(1)), m.group(3), m.group(4) or ""))
    return out


def tree(rows):
    items = parse(rows)
    lines = []

    def value(i):
        indent, name, text = items[i]
        children = []
        j = i + 1
        while j < len(items) and items[j][0] > indent:
            if items[j][0] == items[i + 1][0]:
                children.append(j)
            j += 1
        targets = [c for c in children if items[c][1].startswith("*")]
        for c in targets:
            lines.append(items[c][1] + " = " + value(c)[0])
        members = [c for c in children if c not in targets]
        if members:
            return "{" + ", ".join(items[c][1] + " = " + value(c)[0] for c in members) + "}", j
        return text, j

    i = 0
    while i < len(items):
        text, nxt = value(i)
        if not items[i][1].startswith("*"):
            lines.append(items[i][1] + " = " + text)
        i = nxt
    return lines


if __name__ == "__main__":
    text = sys.stdin.read().split("\n")
    rows = window_rows(text, sys.argv[2]) if sys.argv[1] == "rows" else tree(text)
    try:
        print("\n".join(rows))
    except BrokenPipeError:  # a reader that stops at its first match
        pass
