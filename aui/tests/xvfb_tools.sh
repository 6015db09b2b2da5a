#!/usr/bin/env bash
# The windowed build's tool bar and hot spots under a private Xvfb, driven
# by xdotool: the fixed bar of bitmap buttons across the top of the main
# window (its buttons compared with a golden image), a button's hint in the
# status line while the pointer is on it, a click sending its command, a
# press released elsewhere sending nothing, a double click on the empty part
# floating the bar and another fixing it again (events 38 and 37, read back
# through the Mark button's log line), a floating bar moved from outside
# reopening at its new place, and the hot-spot pictures drawn in
# the title row (every red pixel on the screen is the break-point picture's).
# UPDATE_GOLDEN=1 makes this run's buttons the golden image.
set -euo pipefail
demo=$1
here=$(dirname "$0")
source "$here/../../platform/wl/tests/xvfb_start.sh"
xvfb_require Xvfb xdotool import compare convert xwininfo
xvfb_session
WL_DUMP=$tmp/dump "$demo" --tools --events "$tmp/log" >"$tmp/out" 2>&1 &
app_pid=$!
wait_for "$tmp/log" '^ready$'
wait_for "$tmp/dump" 'class="WTool"'

tool_bar() { grep -m1 'class="WTool"' "$tmp/dump"; }
# Fixed: a child of the main window across its top, the client below it.
tool_bar | grep -q '^  window [0-9]* class="WTool" title="" rect=0,0,800,24$' || fail "fixed bar is \"$(tool_bar)\""
grep -q '^  window [0-9]* class="GUIClass" title="" rect=0,24,800,' "$tmp/dump" || fail "the client is not below the bar"

# The buttons as drawn: faces, outlines, edges and see-through bitmaps.
# The bar lies below the 24-pixel menu bar; three buttons of 20 pixels
# sharing their edges.
import -window root "$tmp/shot.png"
convert "$tmp/shot.png" -crop 62x24+0+24 +repage "$tmp/buttons.png"
[ -z "${UPDATE_GOLDEN:-}" ] || cp "$tmp/buttons.png" "$here/golden/tool_bar_buttons.png"
diff_pixels=$(compare -metric AE -fuzz 10% "$tmp/buttons.png" "$here/golden/tool_bar_buttons.png" "$tmp/diff.png" 2>&1 || true)
[ "${diff_pixels%%.*}" -le 10 ] 2>/dev/null || fail "the buttons differ from the golden image in $diff_pixels pixels"

# The hot spots: the break-point picture's red disc, all of it, and
# nothing else on the screen is pure red.
red=$(convert "$tmp/shot.png" -fill black +opaque '#ff0000' -fill white -opaque '#ff0000' -format '%[fx:int(mean*w*h+0.5)]' info:)
disc=$(grep -v '^#' "$here/../demo/pictures/stop.txt" | grep -v '^. [0-9a-f]*$' | tr -cd r | wc -c)
[ "$red" = "$disc" ] || fail "$red red pixels on the screen, the picture has $disc"

# The pointer on the first button shows its hint; a click sends Next.
status() { grep -A4 'class="GUIStatusClass"' "$tmp/dump" | grep -m1 -o 'text .*' || true; }
xdotool mousemove 11 36
wait_for "$tmp/dump" '"Find the next zulu"'
xdotool click 1
wait_for "$tmp/log" '^command next$'
wait_for "$tmp/log" '^found row 777'
# Off the buttons the hint goes.
xdotool mousemove 400 300
wait_gone "$tmp/dump" '"Find the next zulu"'

# Pressed on Go to and released elsewhere: no command (the Go to prompt
# would open); the next line is the Mark button's, in the fixed state.
xdotool mousemove 30 36 mousedown 1
xdotool mousemove 300 400 mouseup 1
xdotool mousemove 49 36 click 1
wait_for "$tmp/log" '^tool mark, tool bar 37$'
[ "$(tail -n 2 "$tmp/log" | head -n 1)" = "found row 777 piece 1 top 770 status \"\"" ] || fail "a release outside sent something"
grep -q 'Go to row' "$tmp/dump" && fail "the Go to prompt opened"

# A double click on the empty part: the bar floats in a window of its own
# at the client's corner (event 38) ...
xdotool mousemove 400 36 click --repeat 2 --delay 80 1
wait_for "$tmp/dump" '^window [0-9]* class="WTool" title="AUI demo" rect=0,2[0-9],62,24'
grep -q '^  window [0-9]* class="GUIClass" title="" rect=0,0,800,' "$tmp/dump" || fail "the client did not take the bar's place"
y=$(tool_bar | sed 's/.*rect=0,\([0-9]*\),.*/\1/')
xdotool mousemove 49 $((y + 12)) click 1
wait_for "$tmp/log" '^tool mark, tool bar 38$'
# ... and one on its empty part fixes it again (event 37).
xdotool mousemove 60 $((y + 12)) click --repeat 2 --delay 80 1
wait_for "$tmp/dump" '^  window [0-9]* class="WTool" title="" rect=0,0,800,24$'
xdotool mousemove 49 36 click 1
for _ in $(seq 100); do [ "$(grep -c '^tool mark, tool bar 37$' "$tmp/log")" = 2 ] && break; sleep 0.05; done
[ "$(grep -c '^tool mark, tool bar 37$' "$tmp/log")" = 2 ] || fail "no event 37 after fixing the bar again"

# Floated again and moved by someone else (xdotool here, a window manager
# in use): fixed and floated once more, it reopens where it was moved to.
xdotool mousemove 400 36 click --repeat 2 --delay 80 1
wait_for "$tmp/dump" '^window [0-9]* class="WTool" title="AUI demo" rect=0,'
y=$(tool_bar | sed 's/.*rect=0,\([0-9]*\),.*/\1/')
bar=$(xdotool mousemove 60 $((y + 12)) getmouselocation --shell | sed -n 's/^WINDOW=//p')
xdotool windowmove "$bar" 300 200
sleep 0.3
xdotool mousemove 360 212 click --repeat 2 --delay 80 1
wait_for "$tmp/dump" '^  window [0-9]* class="WTool" title="" rect=0,0,800,24$'
xdotool mousemove 400 36 click --repeat 2 --delay 80 1
wait_for "$tmp/dump" '^window [0-9]* class="WTool" title="AUI demo" rect=300,200,62,'
xdotool mousemove 360 212 click --repeat 2 --delay 80 1
wait_for "$tmp/dump" '^  window [0-9]* class="WTool" title="" rect=0,0,800,24$'

# File/Exit: the program ends with 0, the tool bar's window with it.
exit_from_file_menu
xwininfo -root -tree | grep -q ' 0 children' || fail "windows left: $(xwininfo -root -tree)"
echo PASS
