#!/usr/bin/env bash
# Child windows moved by their caption and sized by their frame with the
# mouse, and a held scroll arrow repeating, under a private Xvfb driven by
# xdotool. The main window's client starts at the screen's corner, so a
# child's rectangle in the dump is where it lies on the screen.
set -euo pipefail
demo=$1
source "$(dirname "$0")/xvfb_start.sh"
xvfb_require Xvfb xdotool
xvfb_session
WL_DUMP=$tmp/dump "$demo" >"$tmp/log" 2>&1 &
app_pid=$!
sizer='window 2 class="DragChild" title="Sizer"'
wait_for "$tmp/dump" "$sizer rect=100,100,200,150"
wait_for "$tmp/dump" 'class="DragList"'

rect_is() { wait_for "$tmp/dump" "$sizer rect=$1[ \$]"; }

# The title dragged by (50, 30): the window follows, WM_MOVE tells where
# its client starts (below the caption), and no WM_SIZE comes.
: >"$tmp/log"
xdotool mousemove 180 108 mousedown 1 mousemove 200 120 mousemove 230 138 mouseup 1
rect_is 150,130,200,150
wait_for "$tmp/log" '^move 2 150 15[0-9]$'
! grep -q '^size 2' "$tmp/log" || fail "a move sent WM_SIZE"
! grep -q '^drag' "$tmp/dump" || fail "the drag outlived its release"

# Over the right edge the pointer shows the size cursor.
xdotool mousemove 348 200
wait_for "$tmp/dump" '^frame-cursor 2 right$'
xdotool mousemove 250 200
for _ in $(seq 40); do grep -q '^frame-cursor' "$tmp/dump" || break; sleep 0.05; done
! grep -q '^frame-cursor' "$tmp/dump" || fail "the size cursor stayed inside the window"

# The bottom-right corner by (30, 20): the size grows, the place stays.
: >"$tmp/log"
xdotool mousemove 348 278 mousedown 1 mousemove 360 290 mousemove 378 298 mouseup 1
rect_is 150,130,230,170
wait_for "$tmp/log" '^size 2 230 '
! grep -q '^move 2' "$tmp/log" || fail "sizing at the bottom-right moved the window"
# Far up and left: no smaller than the window's own minimum (120 by 80).
xdotool mousemove 378 298 mousedown 1 mousemove 300 250 mousemove 120 110 mouseup 1
rect_is 150,130,120,80
# The left edge by -20: the left side moves, the right one stays.
: >"$tmp/log"
xdotool mousemove 151 170 mousedown 1 mousemove 140 170 mousemove 131 170 mouseup 1
rect_is 130,130,140,80
# The top-left corner by (+40, +40) would make it smaller than its
# minimum: the right and bottom sides stay where they were.
xdotool mousemove 132 131 mousedown 1 mousemove 172 171 mouseup 1
rect_is 150,130,120,80

# Escape during a drag puts the window back where it was.
xdotool mousemove 200 138 mousedown 1 mousemove 230 160 mousemove 260 180
wait_for "$tmp/dump" '^drag 2 move$'
rect_is 210,172,120,80
xdotool key Escape
rect_is 150,130,120,80
xdotool mouseup 1
for _ in $(seq 40); do grep -q '^drag' "$tmp/dump" || break; sleep 0.05; done
! grep -q '^drag' "$tmp/dump" || fail "Escape left the drag on"

# The pointer stays in the parent's client (500 by 400): dragged beyond
# it, the window goes only as far as the pointer could.
xdotool mousemove 210 140 mousedown 1 mousemove 780 590 mouseup 1
rect_is 439,389,120,80
xdotool mousemove 480 398 mousedown 1 mousemove 180 108 mouseup 1
rect_is 139,99,120,80

# A child without a sizing frame is not sized at its edge; maximised, the
# sizable one moves no more.
fixed='window 3 class="DragChild" title="Fixed"'
xdotool mousemove 219 379 mousedown 1 mousemove 260 400 mouseup 1 sleep 0.3
grep -q "$fixed rect=20,300,200,80" "$tmp/dump" || fail "a fixed frame was sized"
xdotool mousemove 200 108 click --repeat 2 --delay 80 1
wait_for "$tmp/dump" "$sizer rect=0,0,500,400 maximised"
xdotool mousemove 200 8 mousedown 1 mousemove 260 60 mouseup 1 sleep 0.3
grep -q "$sizer rect=0,0,500,400 maximised" "$tmp/dump" || fail "a maximised window moved"
sleep 0.4  # the next click is no double click with that press
xdotool mousemove 200 8 click --repeat 2 --delay 80 1
rect_is 139,99,120,80

# The list's down arrow (x 434-449, y 204-219): a click scrolls one line;
# held for a second it repeats after its delay, then ENDSCROLL at the
# release.
: >"$tmp/log"
xdotool mousemove 441 212 click 1 sleep 0.6
[ "$(grep -c '^vscroll 1 ' "$tmp/log")" = 1 ] || fail "a click repeated: $(grep -c '^vscroll 1 ' "$tmp/log")"
: >"$tmp/log"
xdotool mousedown 1 sleep 1 mouseup 1
wait_for "$tmp/log" '^vscroll 8 '
lines=$(grep -c '^vscroll 1 ' "$tmp/log")
[ "$lines" -ge 5 ] || fail "held arrow gave $lines line-downs"
[ "$(tail -1 "$tmp/log")" = "vscroll 8 0 0" ] || fail "ENDSCROLL not last"
# Moved off the arrow while held, it stops repeating.
: >"$tmp/log"
xdotool mousedown 1 sleep 0.1 mousemove 441 100 sleep 0.8 mouseup 1
wait_for "$tmp/log" '^vscroll 8 '
[ "$(grep -c '^vscroll 1 ' "$tmp/log")" = 1 ] || fail "repeated off the arrow"
# Held in the page area below the thumb, it pages until the thumb reaches
# the pointer (y 120: the thumb over it at positions 40 to 49 of 89; a
# page of 11 lines may step just past them) and goes no further.
: >"$tmp/log"
xdotool mousemove 441 120 mousedown 1 sleep 1.2 mouseup 1
wait_for "$tmp/log" '^vscroll 8 '
[ "$(grep -c '^vscroll 3 ' "$tmp/log")" -ge 2 ] || fail "held page area did not repeat"
pos=$(sed -n 's/.*vscroll 0..89 pos \([0-9]*\)$/\1/p' "$tmp/dump")
[ "$pos" -ge 40 ] && [ "$pos" -le 50 ] || fail "paging went on past the pointer: position $pos"
# Busy, the program's hourglass takes the place of the size cursor, and
# the frame shows none while it lasts.
xdotool mousemove 257 140
wait_for "$tmp/dump" '^frame-cursor 2 right$'
xdotool key b
wait_for "$tmp/dump" '^cursor wait$'
! grep -q '^frame-cursor' "$tmp/dump" || fail "the size cursor outlived the busy one"
xdotool mousemove 250 140 mousemove 257 141 sleep 0.3
! grep -q '^frame-cursor' "$tmp/dump" || fail "a size cursor while busy"
echo PASS
