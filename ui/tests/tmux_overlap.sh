# Overlapping windows: the text equals the golden screen and every cell shows
# the colours of its attribute on a real terminal.
. "$(dirname "$0")/tmux_lib.sh"
start --scene overlap --attrs "$WORK/attrs.txt"
expect_screen overlap
capture -e > "$WORK/colours.txt"
python3 "$(dirname "$0")/pane_colours.py" "$WORK/colours.txt" "$WORK/attrs.txt" || fail "colours"
echo ok
