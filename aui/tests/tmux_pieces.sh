# Drawn pieces on a real terminal: a tree with its connectors and a glyph,
# a rule, two bars and vertical rules; a drag with the left button selects
# across rows (the popup gets the selected words); a button piece shows
# its hint while held and acts when released (busy on the status line);
# moving the current piece to a piece beyond the right edge scrolls the
# window sideways, and back; so does the horizontal bar's arrow.
. "$(dirname "$0")/../../gui/tests/gui_tmux_lib.sh"
start --pieces
wait_screen pieces_top
sgr() { $S send-keys -t t -H $(printf '\033[<%s' "$1" | od -An -tx1); }

# From the l of alpha.c to the t of beta.c.
sleep 0.4
sgr "35;19;6M"; sgr "0;19;6M"; sgr "32;20;7M"; sgr "0;20;7m"
for _ in $(seq 1 100); do
  capture -e | sed -n 6p | grep -q $'a\e\[[0-9;]*46mlpha.c' && break
  sleep 0.05
done
capture -e | sed -n 6p | grep -q $'a\e\[[0-9;]*46mlpha.c' || fail "the selection does not start at the l"
capture -e | sed -n 7p | grep -q $'\e\[[0-9;]*46mbe' || fail "the selection does not reach beta.c"
mark
sgr "2;19;6M"; sgr "2;19;6m"
wait_screen pieces_popup
$S send-keys -t t c
wait_for "popup 9 row 1 piece 1 selected \"alpha.c beta\""

# The button: its hint while held, busy when released on it.
sleep 0.4
sgr "0;15;11M"
wait_screen pieces_button_held
sgr "0;15;11m"
wait_for "busy on"
wait_screen pieces_busy
sleep 0.4
sgr "0;15;11M"; sgr "0;15;11m"
wait_for "busy off"
# Pressed, then released elsewhere: nothing happens.
sleep 0.4
sgr "0;15;11M"; sgr "32;30;11M"; sgr "0;30;11m"
sleep 0.2
grep -c "^busy" "$WORK/ev.log" | grep -qx 2 || fail "a release off the button acted"

# Sideways: the far piece of the last row, then back to its first piece.
sleep 0.4
sgr "0;15;12M"; sgr "0;15;12m"
$S send-keys -t t Right
wait_screen pieces_far_right
$S send-keys -t t Left
wait_screen pieces_wide_left
# The horizontal bar's arrow scrolls a column at a time.
for _ in 1 2 3; do sleep 0.4; sgr "0;50;20M"; sgr "0;50;20m"; done
wait_screen pieces_scrolled

mark
$S send-keys -t t M-f x
wait_for shutdown
echo ok
