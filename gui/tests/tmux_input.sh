# Keys and mouse events reaching a gui window in a real terminal: keys as
# down and up with the modifier byte, presses, drags and releases inside a
# use area as points relative to it, and a drag that leaves the window
# still going to the window it began in.
. "$(dirname "$0")/gui_tmux_lib.sh"
sgr() { $S send-keys -t t -H $(printf '\033[<%s' "$1" | od -An -tx1); }

start --scene windows
wait_screen windows
# Source is current: a letter, Enter, Ctrl-Left and Shift-Home.
mark
$S send-keys -t t x Enter C-Left S-Home
wait_for "source keyup 327 2"
[ "$(events)" = "source key 120 0 source keyup 120 0 source key 13 0 source keyup 13 0 source key 371 4 source keyup 371 4 source key 327 2 source keyup 327 2" ] ||
  fail "key events: $(events)"

# A left press on the use area of Source (screen column 10, row 6, 1-based),
# a drag two cells right and out of the window, and the release there.
mark
sgr "0;10;6M"
sgr "32;12;6M"
sgr "32;60;20M"
sgr "0;60;20m"
wait_for "source mouse 30 54 15"
[ "$(events)" = "source mouse 29 4 1 source mouse 35 6 1 source mouse 35 54 15 source mouse 30 54 15" ] ||
  fail "mouse events: $(events)"
echo ok
