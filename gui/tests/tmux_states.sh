# Maximise, restore and minimise with the mouse in a real terminal: the
# gadgets act when the button comes up on them, an icon sits in the lowest
# slot of its parent, and its system menu brings the window back; a resize
# in the middle of a keyboard move cancels the move.
. "$(dirname "$0")/gui_tmux_lib.sh"
sgr() { $S send-keys -t t -H $(printf '\033[<%s' "$1" | od -An -tx1); }
# click X Y: press and release at a cell (1-based column and row).
click() { sgr "0;$1;$2M"; sgr "0;$1;$2m"; }

start --scene windows
wait_screen windows
# Registers' maximise gadget: it fills the main window's use area.
mark
click 75 5
wait_for "registers resized"
[ "$(events)" = "registers current registers resized" ] || fail "maximise events: $(events)"
[ "$(capture | sed -n 4p | tr -s ' ')" = " │■│ Registers │▼││↕│" ] || fail "not maximised: $(capture | sed -n 4p)"
capture | grep -q 'Source' && fail "Source still shows over a maximised window"

# Its restore gadget, now on the main window's first row.
sleep 0.4
mark
click 76 4
wait_for "registers resized"
wait_screen states_restored

# Source's minimise gadget: an icon at the bottom left of the main window.
sleep 0.4
mark
click 42 4
wait_for "source minimised"
[ "$(events)" = "source current source minimised" ] || fail "minimise events: $(events)"
capture | grep -q 'fib.c' && fail "Source's title still shows"
# A click on the icon opens its system menu; Restore brings the window back
# and the screen is as at the start.
sleep 0.4
mark
click 5 23
sleep 0.3
$S send-keys -t t Up Enter
wait_for "source resized"
wait_screen windows

# The terminal shrinks while the system menu's Move drags an outline: the
# outline goes, the window stays, the windows are laid out for the new size
# and the program goes on to its normal end.
mark
$S send-keys -t t M-Space
wait_screen windows_system_menu
$S send-keys -t t Enter Right Right Down
wait_screen windows_moving
$S resize-window -t t -x 50 -y 16
for _ in $(seq 1 100); do [ "$(capture | wc -l)" = 16 ] && capture | grep -q 'Source: fib.c' && break; sleep 0.05; done
$S send-keys -t t M-f Down Down Enter
wait_for shutdown
case "$(events)" in
  *"main resized"*"menu 103"*shutdown) ;;
  *) fail "resize during a move: $(events)" ;;
esac
echo ok
