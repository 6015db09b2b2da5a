#!/usr/bin/env bash
# The window layer's own program under a private Xvfb, driven by xdotool:
# the scroll bar's arrows, page areas, thumb drags and the wheel arrive
# with their codes; menus and a dialog by Alt and letters; a child's drawn
# caption with its system menu, minimise, maximise and restore. The window
# tree, positions and states are read back from the layer's dump.
set -euo pipefail
demo=$1
source "$(dirname "$0")/xvfb_start.sh"
xvfb_require Xvfb xdotool xwininfo import compare
here=$(cd "$(dirname "$0")" && pwd)
xvfb_session
WL_DUMP=$tmp/dump "$demo" >"$tmp/log" 2>&1 &
app_pid=$!
wait_for "$tmp/dump" '"Line 0"'

# The list (200x200 at 20,20 under a 25-pixel menu bar) shows 11 rows of
# 100: its bar runs from 0 to 89, the strip is x 204-219 on the screen, the
# arrows y 45-60 and 229-244, the track between them.
grep -q '^    vscroll 0..89 pos 0$' "$tmp/dump" || fail "scroll range"
grep -q 'window 2 class="LayerList" title="List" rect=20,20,200,200' "$tmp/dump" || fail "list window"

# Each press: the code (then SB_ENDSCROLL, 8, at the release); the window
# moves its own position, and paints from it.
click_expect() {  # x y log-line dump-line
  : >"$tmp/log"
  xdotool mousemove "$1" "$2" click 1
  wait_for "$tmp/log" "^$3\$"
  wait_for "$tmp/log" '^vscroll 8 0$'
  wait_for "$tmp/dump" "$4"
}
click_expect 212 237 'vscroll 1 0' 'vscroll 0..89 pos 1$'
grep -q 'text 2,0 fg=#000000 bg=#ffffff "Line 1"' "$tmp/dump" || fail "not painted from the new position"
click_expect 212 200 'vscroll 3 0' 'vscroll 0..89 pos 12$'
click_expect 212 52 'vscroll 0 0' 'vscroll 0..89 pos 11$'
click_expect 212 64 'vscroll 2 0' 'vscroll 0..89 pos 0$'
# Up at the top: the code still comes, the position stays.
click_expect 212 52 'vscroll 0 0' 'vscroll 0..89 pos 0$'

# The thumb (16 pixels at the track's top) dragged below the track: track
# positions while it moves, the last one as SB_THUMBPOSITION at the
# release, clamped to the range.
: >"$tmp/log"
xdotool mousemove 212 66 mousedown 1 mousemove 212 93 sleep 0.1 mousemove 212 400 sleep 0.1 mouseup 1
wait_for "$tmp/log" '^vscroll 4 89$'
wait_for "$tmp/log" '^vscroll 8 0$'
grep -q '^vscroll 5 89$' "$tmp/log" || fail "no track message at the bottom"
# Half-way: the thumb's top at 61 + 27 pixels of 152 is position 16 of 89.
grep -q '^vscroll 5 16$' "$tmp/log" || fail "no track message half-way: $(grep '^vscroll 5' "$tmp/log" | head -3)"
wait_for "$tmp/dump" 'vscroll 0..89 pos 89$'
grep -q '"Line 99"' "$tmp/dump" || fail "last line not shown"
# The wheel over the list's client scrolls by lines.
: >"$tmp/log"
xdotool mousemove 100 120 click 4
wait_for "$tmp/log" '^vscroll 0 0$'
wait_for "$tmp/dump" 'vscroll 0..89 pos 88$'

# A press outside the bar is the client's, not a scroll.
: >"$tmp/log"
xdotool mousemove 100 120 click 1 sleep 0.2
! grep -q '^vscroll' "$tmp/log" || fail "client press taken as a scroll"

# Menus by the keyboard: Alt+F opens File, a letter takes its item; the
# arrows walk to the next menu of the bar and its items, Return takes one.
: >"$tmp/log"
xdotool key alt+f
wait_for "$tmp/dump" '^popup owner=1$'
grep -q '^  menu 101 "&Open"$' "$tmp/dump" || fail "File's items not in the popup"
xdotool key Right
wait_for "$tmp/dump" '^  menu 201 "&Wrap"$'
xdotool key Down
wait_for "$tmp/dump" '^popup owner=1 hot=201$'
xdotool key Return
wait_for "$tmp/log" '^command 201$'
xdotool key alt+v
wait_for "$tmp/dump" '^popup owner=1$'
xdotool key Escape sleep 0.2
grep -q '^popup' "$tmp/dump" && fail "Escape left the popup open"
xdotool key alt+v w
wait_for "$tmp/log" '^command 201$'

# File/Open by letters opens the dialog: Alt+R checks Right (its command
# first), N alone (no edit field takes letters) presses No and ends it.
: >"$tmp/log"
xdotool key alt+f o
wait_for "$tmp/dump" 'title="Choose"'
wait_for "$tmp/dump" '"No"'
grep -q 'fg=#ff0000 bg=#c0c0c0 "No"$' "$tmp/dump" || fail "No not in the colour its dialog gave"
grep -q 'fg=#000000 bg=#c0c0c0 "Yes"$' "$tmp/dump" || fail "Yes not in its own colours"
# The look: the list's bar, the child's caption with its boxes, the
# dialog's raised buttons. UPDATE_GOLDEN=1 makes this the golden image.
import -window root "$tmp/shot.png"
[ -z "${UPDATE_GOLDEN:-}" ] || cp "$tmp/shot.png" "$here/golden/wl_demo.png"
diff_pixels=$(compare -metric AE -fuzz 10% "$tmp/shot.png" "$here/golden/wl_demo.png" "$tmp/diff.png" 2>&1 || true)
[ "${diff_pixels%%.*}" -le 50 ] 2>/dev/null || fail "screenshot differs from the golden image in $diff_pixels pixels"
xdotool key alt+r
wait_for "$tmp/log" '^dialog 11 0$'
wait_for "$tmp/dump" '"(\*) Right"'
xdotool key n
wait_for "$tmp/log" '^answer 7 0$'

# The child's caption: drawn above its client (the client's paint starts
# below it), inactive until a press on it brings the focus.
child='window 3 class="LayerChild" title="Child"'
grep -q "^  $child rect=240,20,300,200 caption\$" "$tmp/dump" || fail "child caption"
grep -q '^    text 4,4 fg=#000000 bg=#ffffff "Inside"$' "$tmp/dump" || fail "child client"
xdotool mousemove 380 55 click 1
wait_for "$tmp/dump" "^  $child rect=240,20,300,200 caption=active\$"

# Maximise box: the parent's client (640x455) filled, WM_SIZE telling so;
# the same box restores.
: >"$tmp/log"
xdotool mousemove 530 55 click 1
wait_for "$tmp/dump" "^  $child rect=0,0,640,455 maximised caption=active\$"
grep -q "^size 2 $(( (434 << 16) | 640 ))\$" "$tmp/log" || fail "maximised size: $(grep size "$tmp/log")"
xdotool mousemove 630 35 click 1
wait_for "$tmp/dump" "^  $child rect=240,20,300,200 caption=active\$"
# A double click on the title maximises; another restores.
xdotool mousemove 380 55 click --repeat 2 --delay 80 1
wait_for "$tmp/dump" "^  $child rect=0,0,640,455 maximised caption=active\$"
xdotool mousemove 300 35 click --repeat 2 --delay 80 1
wait_for "$tmp/dump" "^  $child rect=240,20,300,200 caption=active\$"
# Minimise box: its caption alone at the bottom of the parent.
xdotool mousemove 508 55 click 1
wait_for "$tmp/dump" "^  $child rect=0,434,160,21 minimised caption=active\$"
# The system menu of a minimised window: Restore and Maximize, not
# Minimize; Maximize from it.
xdotool mousemove 5 470 click 1
wait_for "$tmp/dump" '^popup owner=3 system$'
grep -q '^  menu 61728 "&Restore"$' "$tmp/dump" || fail "Restore greyed"
grep -q '^  menu 61472 "Mi&nimize" grey$' "$tmp/dump" || fail "Minimize not greyed"
xdotool key x
wait_for "$tmp/log" '^syscommand 61488 0$'
wait_for "$tmp/dump" "^  $child rect=0,0,640,455 maximised caption=active\$"
# Alt+Minus opens the child's system menu, R restores.
xdotool key alt+minus
wait_for "$tmp/dump" '^popup owner=3 system$'
xdotool key r
wait_for "$tmp/dump" "^  $child rect=240,20,300,200 caption=active\$"

# Close from the child's system menu (Alt+Minus, C) closes the child alone.
xdotool key alt+minus c
wait_for "$tmp/log" '^syscommand 61536 0$'
for _ in $(seq 40); do grep -q "$child" "$tmp/dump" || break; sleep 0.05; done
grep -q "$child" "$tmp/dump" && fail "child not closed"

# File/Colour: the colour dialog starts with the given colour chosen
# (Return takes it); a click on a swatch chooses another (the yellow one,
# found by its fill in the dump); Escape chooses none.
: >"$tmp/log"
xdotool key alt+f c
wait_for "$tmp/dump" 'title="Color"'
wait_for "$tmp/dump" '"Cancel"'
xdotool key Return
wait_for "$tmp/log" '^colour ok #ff0000$'
xdotool key alt+f c
wait_for "$tmp/dump" '"Cancel"'
at=$(awk '/title="Color"/ { split($0, a, "rect="); split(a[2], r, ","); x = r[1]; y = r[2] }
          x != "" && /colour=#ffff00/ { split($2, f, ","); print x + f[1] + f[3] / 2, y + f[2] + f[4] / 2; exit }' "$tmp/dump")
[ -n "$at" ] || fail "no yellow swatch"
xdotool mousemove $at click 1 sleep 0.2 key Return
wait_for "$tmp/log" '^colour ok #ffff00$'
xdotool key alt+f c
wait_for "$tmp/dump" '"Cancel"'
grep -q 'fill .* colour=#f0f0f0' "$tmp/dump" || fail "custom colours not shown"
xdotool key Escape
wait_for "$tmp/log" '^colour cancel$'

# File/Busy sets the wait cursor (the arrow was shown before).
: >"$tmp/log"
xdotool key alt+f b
wait_for "$tmp/log" '^cursor 32512 0$'
wait_for "$tmp/dump" '^cursor wait$'

# The end of the session by a signal: the window refuses the first time
# and the program goes on; it agrees the second time and the program ends.
: >"$tmp/log"
kill -TERM "$app_pid"
wait_for "$tmp/log" '^endsession 0 0$'
grep -q '^query 0 0$' "$tmp/log" || fail "no question"
kill -0 "$app_pid" || fail "ended after refusing"
kill -TERM "$app_pid"
wait_for "$tmp/log" '^endsession 1 0$'
status=0
wait "$app_pid" || status=$?
app_pid=
[ "$status" = 0 ] || fail "exit status $status after the end of the session"
xwininfo -root -tree | grep -q ' 0 children' || fail "windows left: $(xwininfo -root -tree)"

# Started again: File/Exit by the keyboard ends the program with 0.
rm -f "$tmp/dump"
WL_DUMP=$tmp/dump "$demo" >"$tmp/log" 2>&1 &
app_pid=$!
wait_for "$tmp/dump" '"Line 0"'
xdotool key alt+f x
status=0
wait "$app_pid" || status=$?
app_pid=
[ "$status" = 0 ] || fail "exit status $status"
echo PASS
