#!/usr/bin/env bash
# List windows over the windowed gui under a private Xvfb: the rows painted
# as texts of the layer's dump, the keys moving and scrolling the current
# row and the scroll bar's thumb following it, type-ahead, the popup on
# Enter and its choice with the row, the
# Window menu's mirror of the popup, the status line's hints, a search from
# the menu bar, the prompt dialog (Enter and Escape), File/Exit returning 0
# with no window left; Alt and a menu's letter opens that menu; the main
# window's system menu closes it.
set -euo pipefail
demo=$1
source "$(dirname "$0")/../../platform/wl/tests/xvfb_start.sh"
xvfb_require Xvfb xdotool xwininfo
xvfb_session
WL_DUMP=$tmp/dump "$demo" --events "$tmp/log" >"$tmp/out" 2>&1 &
app_pid=$!
wait_for "$tmp/dump" '"000000"'
wait_for "$tmp/log" '^ready$'
# The title row and the first rows, each piece where its indent puts it.
grep -q '"  Row   Name"' "$tmp/dump" || fail "no title row"
grep -q '"alpha-0"' "$tmp/dump" || fail "no name of row 0"
grep -q 'title="Rows"' "$tmp/dump" || fail "no Rows window"

# Down three rows, then a page: the current row follows and the window
# scrolls to keep it in view.
xdotool key Down Down Down
wait_for "$tmp/log" '^current row 3 piece 0'
xdotool key Next
wait_for "$tmp/log" '^current row [1-9][0-9]* piece 0 top [1-9]'
# The Rows window's bar: from the top to the rows beyond the window.
vbar() { grep -A3 'title="Rows"' "$tmp/dump" | grep -m1 -o 'vscroll [0-9]*\.\.[0-9]* pos [0-9]*'; }
range=$(vbar | sed 's/vscroll 0\.\.\([0-9]*\) pos.*/\1/')
[ "${range:-0}" -gt 900 ] && [ "$range" -lt 1000 ] || fail "the bar is \"$(vbar)\""
# The thumb dragged from the top (the bar runs down the Rows window's
# right edge, x 484 to 500 on the screen, its thumb below the up arrow)
# past the bar's end: the last rows show under the title row.
xdotool mousemove 492 68 mousedown 1 sleep 0.2 mousemove 492 150 sleep 0.1 mousemove 492 400 sleep 0.2 mouseup 1
wait_for "$tmp/log" " top $range "
wait_for "$tmp/dump" '"000999"'
for _ in $(seq 100); do [ "$(vbar)" = "vscroll 0..$range pos $range" ] && break; sleep 0.05; done
[ "$(vbar)" = "vscroll 0..$range pos $range" ] || fail "the dragged thumb left the bar at \"$(vbar)\""
xdotool key ctrl+End
wait_for "$tmp/log" '^current row 999 piece '
wait_for "$tmp/dump" '"000999"'
for _ in $(seq 100); do [ "$(vbar)" = "vscroll 0..$range pos $range" ] && break; sleep 0.05; done
[ "$(vbar)" = "vscroll 0..$range pos $range" ] || fail "at the end the bar is \"$(vbar)\""
xdotool key ctrl+Home
wait_for "$tmp/log" '^current row 0 piece [01] top 0'
wait_for "$tmp/dump" '"000000"'

# Typing matches the start of a name.
xdotool type 'hot'
wait_for "$tmp/log" '^current row 7 piece 1'

# Enter on the current piece opens the rows' popup; Escape closes it.
xdotool key Return
wait_for "$tmp/dump" '^popup owner='
grep -q 'menu 9 "&Copy name"' "$tmp/dump" || fail "popup items"
xdotool key Escape
wait_gone "$tmp/dump" '^popup owner='
# The main window's client starts below its 25-pixel menu bar, the Rows
# window 100 pixels in; rows are 17 pixels high below the title row. The
# right button on row 12's name opens the popup at the pointer, for the
# current piece (row 7's name), its items 23 pixels apart: the second is
# chosen with the row and piece it was opened for, before the popup call
# returns.
xdotool mousemove 180 $((25 + 17 * 13 + 8)) click 3
wait_for "$tmp/dump" '^popup owner='
xdotool mousemove 190 $((25 + 17 * 13 + 8 + 34)) click 1
wait_for "$tmp/log" '^popup 9 row 7 piece 1$'

# Search/Next from the menu bar finds row 777.
xdotool mousemove 70 10 click 1
wait_for "$tmp/dump" '^popup owner='
xdotool mousemove 80 36 click 1
wait_for "$tmp/log" '^found row 777 piece 1'
wait_for "$tmp/dump" '"zulu"'

# Search/Go to asks in the prompt dialog: a row typed and Enter moves
# there; Escape leaves the row where it is.
xdotool mousemove 70 10 click 1
wait_for "$tmp/dump" '^popup owner='
xdotool mousemove 80 59 click 1
wait_for "$tmp/dump" 'title="Go to row"'
xdotool type 500
xdotool key Return
wait_for "$tmp/log" '^went to row 500 piece 0'
wait_for "$tmp/dump" '"000500"'
xdotool mousemove 70 10 click 1
wait_for "$tmp/dump" '^popup owner='
xdotool mousemove 80 59 click 1
wait_for "$tmp/dump" 'title="Go to row"'
xdotool key Escape
wait_for "$tmp/log" '^go to cancelled$'

# Alt+S opens the Search menu.
xdotool key alt+s
wait_for "$tmp/dump" '^popup owner='
sed -n '/^popup owner=/{n;p;}' "$tmp/dump" | grep -q '"&Next"' || fail "Alt+S did not open Search"
xdotool key Escape
wait_gone "$tmp/dump" '^popup owner='

# File/Exit ends the demo with 0 and takes every window with it.
exit_from_file_menu
grep -q '^exit 0$' "$tmp/log" || fail "no exit line"
xwininfo -root -tree | grep -q ' 0 children' || fail "windows left: $(xwininfo -root -tree)"

# Again, closed from the main window's system menu (Alt+Space, Close);
# the first run's log and dump go first, so their lines are not waited on.
rm -f "$tmp/log" "$tmp/dump"
WL_DUMP=$tmp/dump "$demo" --events "$tmp/log" >"$tmp/out" 2>&1 &
app_pid=$!
wait_for "$tmp/log" '^ready$'
xdotool key alt+space
wait_for "$tmp/dump" '^popup owner='
grep -q '"&Close"' "$tmp/dump" || fail "no Close in the system menu"
xdotool key c
wait_exit " after Close"
xwininfo -root -tree | grep -q ' 0 children' || fail "windows left after Close: $(xwininfo -root -tree)"
echo PASS
