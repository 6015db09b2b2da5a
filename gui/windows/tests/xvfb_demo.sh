#!/usr/bin/env bash
# The windowed demo under a private Xvfb: the window and its menu bar open,
# the painted texts and colours read back from the layer's dump, a
# screenshot against the golden image, every key of the translation table
# through xdotool, a click, File/Exit through the menu, and no window left.
set -euo pipefail
demo=$1
here=$2
source "$(dirname "$0")/../../../platform/wl/tests/xvfb_start.sh"
xvfb_require Xvfb xdotool import compare xwininfo
xvfb_session

WL_DUMP=$tmp/dump "$demo" >"$tmp/log" 2>&1 &
app_pid=$!
wait_for "$tmp/dump" 'White on blue'

# The tree: a frame with its menu bar, the client inside it painting three
# rows in their colours.
expected_dump='window 1 class="GUIClass" title="Demo" rect=80,60,480,300
  menu 0 "&File"
    menu 101 "&Open"
    menu separator
    menu 102 "E&xit"
  menu 0 "&Help"
    menu 201 "&About"
  window 2 class="GUIClass" title="" rect=0,0,480,275
    text 8,0 fg=#000000 bg=#ffffff "Hello, windows"
    text 8,17 fg=#ff0000 bg=#ffff00 "Red on yellow"
    text 8,34 fg=#ffffff bg=#000080 "White on blue"'
[ "$(cat "$tmp/dump")" = "$expected_dump" ] || fail "window tree differs"

import -window root "$tmp/shot.png"
diff_pixels=$(compare -metric AE -fuzz 10% "$tmp/shot.png" "$here/golden/demo_x.png" "$tmp/diff.png" 2>&1 || true)
[ "${diff_pixels%%.*}" -le 50 ] 2>/dev/null || fail "screenshot differs from the golden image in $diff_pixels pixels"

# Keys: every line of the table in one xdotool run, with a marker after it.
xdotool mousemove 300 200
keys=() ; expected=""
while read -r key code shift; do
  case "$key" in ''|'#'*) continue ;; esac
  keys+=("$key")
  [ "$code" = none ] || expected+="key $code shift $shift"$'\n'
done <"$here/keys.txt"
xdotool key "${keys[@]}" z
expected+="key 122 shift 0"
wait_for "$tmp/log" 'key 122 shift 0'
got=$(grep '^key ' "$tmp/log")
if [ "$got" != "$expected" ]; then
  diff <(echo "$expected") <(echo "$got") || true
  fail "keys differ"
fi

# A click in the client: press and release in user units of the use area.
xdotool mousemove 300 200 click 1
wait_for "$tmp/log" '^mouse 30 at 2750,1916$'
grep -q '^mouse 29 at 2750,1916$' "$tmp/log" || fail "no press event"

# File/Open asks in a message box; its Cancel button answers the library's
# Cancel (1). Help/About's box takes Enter as its OK (4).
xdotool mousemove 100 70 click 1
wait_for "$tmp/dump" '^popup owner=1'
xdotool mousemove 100 92 click 1
wait_for "$tmp/dump" 'text 104,45 fg=#000000 bg=#c0c0c0 "Cancel"'
grep -q '^window 3 class="WlMessageBox" title="Open" rect=312,261,176,78$' "$tmp/dump" || fail "message box"
xdotool mousemove 434 314 click 1
wait_for "$tmp/log" '^answer 1$'
xdotool mousemove 150 70 click 1
wait_for "$tmp/dump" '^popup owner=1'
xdotool mousemove 150 92 click 1
wait_for "$tmp/dump" 'title="About"'
xdotool key Return
wait_for "$tmp/log" '^answer 4$'

# File opens its popup; Exit sends its id and ends the program with 0.
xdotool mousemove 100 70 click 1
wait_for "$tmp/dump" '^popup owner=1'
xdotool mousemove 100 137 click 1
wait_for "$tmp/log" '^menu 102$'
status=0
wait "$app_pid" || status=$?
app_pid=
[ "$status" = 0 ] || fail "exit status $status"
grep -q '^event 40$' "$tmp/log" || fail "no destroyed event"
xwininfo -root -tree | grep -q ' 0 children' || fail "windows left: $(xwininfo -root -tree)"
echo PASS
