# Mouse drags on gui windows in a real terminal (SGR reports, a motion
# report before each press): a drag on a title line moves the window, a
# drag on a resizable window's corner resizes it, Escape during a drag
# leaves the window as it was.
. "$(dirname "$0")/gui_tmux_lib.sh"
# sgr "b;x;yM": one mouse report (1-based column x, row y).
sgr() { $S send-keys -t t -H $(printf '\033[<%s' "$1" | od -An -tx1); }
# drag X0 Y0 X1 Y1 [release]: motion, press, drag, then the release; a
# pause first, so that a press never falls in the double-click time of the
# last release.
drag() {
  sleep 0.4
  sgr "35;$1;$2M"
  sgr "0;$1;$2M"
  sgr "32;$3;$4M"
  [ "$5" = norelease ] || sgr "0;$3;$4m"
}

start --scene windows
wait_screen windows
mark
# Registers' title line from column 61 to 63, row 5.
drag 61 5 63 5
wait_for "registers moved"
wait_screen windows_dragged
[ "$(events)" = "registers current registers moved" ] || fail "drag events: $(events)"

# Source's bottom-right corner two cells down and right.
mark
drag 46 13 48 15
wait_for "source resized"
wait_screen windows_resized
[ "$(events)" = "source current source resized" ] || fail "resize events: $(events)"

# Escape in the middle of a drag: the press made Registers current, and
# nothing moves.
mark
drag 61 5 66 8 norelease
$S send-keys -t t Escape
sleep 0.2
sgr "0;66;8m"
wait_screen windows_drag_cancelled
[ "$(events)" = "registers current" ] || fail "cancelled drag events: $(events)"
echo ok
